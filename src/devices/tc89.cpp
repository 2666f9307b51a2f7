#include "devices/tc89.h"

#include "devices/small_serial_bus.h"
#include "hw/guards.h"

namespace devices {

namespace {

using hw::TLine;

struct TTc89Wiring {
  static constexpr TLine Select = TLine::Out3;        // low selects
  static constexpr TLine Organisation = TLine::Out2;  // high: 16-bit words
  static constexpr TLine Clk = TLine::Out5;
  static constexpr TLine Din = TLine::Out4;
  static constexpr TLine Dout = TLine::In3;
};
using TBus = TSmallSerialBus<TTc89Wiring>;

void Idle(TBus& bus) {
  bus.Hi(TTc89Wiring::Select);
  bus.Hi(TTc89Wiring::Clk);
  bus.Lo(TTc89Wiring::Din);
}

constexpr uint8_t kRead = 0x01, kWrite = 0x06, kEnable = 0x09, kDisable = 0x0B, kEraseAll = 0x0C;

}  // namespace

bool TTC89Frame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W' && op != 'E' && op != 'D' && op != 'A') return true;
  const framework::TE2Info& row = framework::DeviceInfo(deviceIndex);
  const int width = row.Width == 16 ? 16 : 8;
  // The organisation line carries the width from the first write on.
  TBus bus(row, hw::DataValue({{TTc89Wiring::Organisation, width == 16},
                               {TLine::Out3, false},
                               {TLine::Out4, false},
                               {TLine::Out5, false}}));
  hw::TPriorityGuard realtime;
  Idle(bus);
  bus.WaitT();
  bus.Lo(TTc89Wiring::Select);
  bus.WaitT();
  bus.Lo(TTc89Wiring::Clk);
  bus.WaitT();
  switch (op) {
    case 'R':
      bus.SendLsbFirst(address & 0xFF, 8);
      bus.SendLsbFirst(kRead, 8);
      data = static_cast<uint16_t>(bus.ReceiveLsbFirst(width));
      bus.Hi(TTc89Wiring::Clk);
      bus.WaitT();
      Idle(bus);
      bus.ClockPulse();
      break;
    case 'W':
      bus.SendLsbFirst(address & 0xFF, 8);
      bus.SendLsbFirst(kWrite, 8);
      bus.SendLsbFirst(data, width);
      bus.Hi(TTc89Wiring::Clk);
      bus.WaitT();
      bus.WaitWrite();
      Idle(bus);
      break;
    case 'E':
      bus.SendLsbFirst(0x00, 8);
      bus.SendLsbFirst(kEnable, 8);
      bus.Hi(TTc89Wiring::Clk);
      bus.WaitT();
      Idle(bus);
      bus.WaitWrite();
      break;
    default:  // D, A
      bus.SendLsbFirst(0x00, 8);
      bus.SendLsbFirst(op == 'D' ? kDisable : kEraseAll, 8);
      Idle(bus);
      bus.WaitWrite();
      break;
  }
  return true;
}

std::unique_ptr<framework::TFamilyFrame> CreateTC89Frame() {
  return std::make_unique<TTC89Frame>();
}

}  // namespace devices
