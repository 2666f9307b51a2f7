#include "devices/m6m800.h"

#include "devices/small_serial_bus.h"
#include "hw/guards.h"

namespace devices {

namespace {

using hw::TLine;

struct TM6m800Wiring {
  static constexpr TLine Select1 = TLine::Out2;  // both low select
  static constexpr TLine Select2 = TLine::Out3;
  static constexpr TLine Clk = TLine::Out5;
  static constexpr TLine Din = TLine::Out4;
  static constexpr TLine Dout = TLine::In3;
};
using TBus = TSmallSerialBus<TM6m800Wiring>;

void Idle(TBus& bus) {
  bus.Hi(TM6m800Wiring::Select1);
  bus.Hi(TM6m800Wiring::Select2);
  bus.Hi(TM6m800Wiring::Clk);
  bus.Hi(TM6m800Wiring::Din);
}

constexpr uint8_t kRead = 0x15, kWrite = 0x25, kEnable = 0xC5, kDisable = 0x05;

}  // namespace

bool TM6M800Frame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W' && op != 'E' && op != 'D') return true;
  TBus bus(framework::DeviceInfo(deviceIndex),
           hw::DataValue({{TLine::Out3, false}, {TLine::Out4, false}, {TLine::Out5, false}}));
  hw::TPriorityGuard realtime;
  Idle(bus);
  bus.WaitT();
  bus.Lo(TM6m800Wiring::Select1);
  bus.Lo(TM6m800Wiring::Select2);
  bus.WaitT();
  bus.Lo(TM6m800Wiring::Clk);
  bus.WaitT();
  switch (op) {
    case 'R':
      bus.SendLsbFirst(kRead, 8);
      bus.WaitT();
      bus.SendLsbFirst(address & 0xFF, 8);
      bus.WaitT();
      data = static_cast<uint16_t>(bus.ReceiveLsbFirst(16));
      bus.Hi(TM6m800Wiring::Clk);
      bus.WaitT();
      Idle(bus);
      break;
    case 'W':
      bus.SendLsbFirst(kWrite, 8);
      bus.SendLsbFirst(address & 0xFF, 8);
      bus.SendLsbFirst(data, 16);
      bus.Hi(TM6m800Wiring::Clk);
      bus.WaitT();
      bus.WaitWrite();
      Idle(bus);
      break;
    case 'E':
      bus.SendLsbFirst(kEnable, 8);
      bus.SendLsbFirst(0x00, 8);
      bus.Hi(TM6m800Wiring::Clk);
      bus.WaitT();
      Idle(bus);
      bus.WaitWrite();
      break;
    default:  // D
      bus.SendLsbFirst(kDisable, 8);
      bus.SendLsbFirst(0x00, 8);
      Idle(bus);
      bus.WaitWrite();
      break;
  }
  return true;
}

std::unique_ptr<framework::TFamilyFrame> CreateM6M800Frame() {
  return std::make_unique<TM6M800Frame>();
}

}  // namespace devices
