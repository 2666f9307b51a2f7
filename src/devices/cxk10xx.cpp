#include "devices/cxk10xx.h"

#include "devices/small_serial_bus.h"
#include "hw/guards.h"

namespace devices {

namespace {

using hw::TLine;

struct TCxkWiring {
  static constexpr TLine Select = TLine::Out3;  // low selects
  static constexpr TLine Clk = TLine::Out5;
  static constexpr TLine Din = TLine::Out4;
  static constexpr TLine Dout = TLine::In3;
};
using TBus = TSmallSerialBus<TCxkWiring>;

void Idle(TBus& bus) {
  bus.Hi(TCxkWiring::Select);
  bus.Hi(TCxkWiring::Clk);
  bus.Lo(TCxkWiring::Din);
}

constexpr uint8_t kRead = 0xA, kWrite = 0x2;

}  // namespace

bool TCXKFrame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W') return true;
  TBus bus(framework::DeviceInfo(deviceIndex),
           hw::DataValue({{TLine::Out3, false}, {TLine::Out4, false}, {TLine::Out5, false}}));
  hw::TPriorityGuard realtime;
  Idle(bus);
  bus.WaitT();
  bus.Lo(TCxkWiring::Select);
  bus.WaitT();
  bus.Lo(TCxkWiring::Clk);
  bus.WaitT();
  bus.SendMsbFirst(address & 0xFF, 8);
  if (op == 'R') {
    bus.SendMsbFirst(kRead, 4);
    data = static_cast<uint16_t>(bus.ReceiveSettledMsbFirst(12) & 0xFF);  // 4 leading bits
    Idle(bus);
    bus.ClockPulse();
    return true;
  }
  bus.SendMsbFirst(kWrite, 4);
  bus.SendMsbFirst(data & 0xFF, 12);  // four zero bits, then the byte
  bus.WaitWrite();                    // still selected
  Idle(bus);
  return true;
}

void TCXKFrame::CreateWnd() {
  TE2BaseFrame::CreateWnd();
  EraseBtn.Visible = false;
}

std::unique_ptr<framework::TFamilyFrame> CreateCXKFrame() { return std::make_unique<TCXKFrame>(); }

}  // namespace devices
