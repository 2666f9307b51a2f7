#include "devices/sde2506.h"

#include "devices/small_serial_bus.h"
#include "hw/guards.h"

namespace devices {

namespace {

using hw::TLine;

struct TSde2506Wiring {
  static constexpr TLine Select = TLine::Out3;
  static constexpr TLine Clk = TLine::Out5;
  static constexpr TLine Din = TLine::Out4;
  static constexpr TLine Dout = TLine::In2;  // the same pin as Din
};
using TBus = TSmallSerialBus<TSde2506Wiring>;

// Select high, clock low, data released.
void Idle(TBus& bus) {
  bus.Hi(TSde2506Wiring::Select);
  bus.Lo(TSde2506Wiring::Clk);
  bus.Hi(TSde2506Wiring::Din);
}

uint8_t Receive8(TBus& bus) {
  bus.Hi(TSde2506Wiring::Din);  // release the pin to the part
  bus.Lo(TSde2506Wiring::Select);
  bus.WaitT();
  bus.ClockPulse();
  bus.WaitT();
  uint8_t v = 0;
  for (int i = 0; i < 8; ++i) {
    bus.Hi(TSde2506Wiring::Clk);
    bus.WaitT();
    if (bus.In()) v = static_cast<uint8_t>(v | (1u << i));
    bus.Lo(TSde2506Wiring::Clk);
    bus.WaitT();
  }
  bus.Hi(TSde2506Wiring::Select);
  return v;
}

// The programming phase: the level the data line has at its start chooses erase (high)
// or write (low); it lasts as long as the clock stays high.
void Programme(TBus& bus) {
  bus.Lo(TSde2506Wiring::Select);
  bus.WaitT();
  bus.ClockPulse();
  bus.Hi(TSde2506Wiring::Clk);
  bus.WaitWrite();
  Idle(bus);
}

}  // namespace

bool TSDE2506Frame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W') return true;
  TBus bus(framework::DeviceInfo(deviceIndex),
           hw::DataValue({{TLine::Out3, false}, {TLine::Out4, false}, {TLine::Out5, false}}));
  hw::TPriorityGuard realtime;
  Idle(bus);
  bus.WaitT();
  if (op == 'R') {
    bus.SendLsbFirst(address & 0x7F, 8);  // bit 7 clear: a read
    data = Receive8(bus);
    Idle(bus);
    bus.WaitT();
    return true;
  }
  const uint32_t word = (data & 0xFFu) | (address & 0x7Fu) << 8 | 0x8000u;
  bus.SendLsbFirst(word, 16);
  Programme(bus);  // the last bit (1) left the data line high: erase
  bus.SendLsbFirst(word, 16);
  bus.Lo(TSde2506Wiring::Din);  // write
  bus.WaitT();
  Programme(bus);
  return true;
}

void TSDE2506Frame::CreateWnd() {
  TE2BaseFrame::CreateWnd();
  EraseBtn.Visible = false;
}

std::unique_ptr<framework::TFamilyFrame> CreateSDE2506Frame() {
  return std::make_unique<TSDE2506Frame>();
}

}  // namespace devices
