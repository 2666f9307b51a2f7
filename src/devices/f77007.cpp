#include "devices/f77007.h"

#include "devices/small_serial_bus.h"
#include "framework/status.h"
#include "hw/guards.h"
#include "platform/app_hooks.h"

namespace devices {

namespace {

using hw::TLine;

struct TF77007Wiring {
  static constexpr TLine Select = TLine::Out3;  // high selects
  static constexpr TLine Clk = TLine::Out5;
  static constexpr TLine Din = TLine::Out4;
  static constexpr TLine Dout = TLine::In3;
};
using TBus = TSmallSerialBus<TF77007Wiring>;

void Idle(TBus& bus) {
  bus.Lo(TF77007Wiring::Select);
  bus.Lo(TF77007Wiring::Clk);
  bus.Lo(TF77007Wiring::Din);
}

constexpr uint8_t kStart = 0x01, kRead = 0xC0, kEnable = 0x70, kErase = 0x40;

}  // namespace

bool TF77007Frame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W' && op != 'E' && op != 'C') return true;
  TBus bus(framework::DeviceInfo(deviceIndex),
           hw::DataValue({{TLine::Out3, false}, {TLine::Out4, false}, {TLine::Out5, false}}));
  hw::TPriorityGuard realtime;
  Idle(bus);
  bus.WaitT();
  bus.Hi(TF77007Wiring::Select);
  bus.SendMsbFirst(kStart, 8);
  switch (op) {
    case 'R':
      bus.SendMsbFirst(kRead | (address & 0x3F), 8);
      data = static_cast<uint16_t>(bus.ReceiveSettledMsbFirst(16));
      Idle(bus);
      break;
    case 'W':
      bus.SendMsbFirst(address & 0x3F, 8);
      bus.SendMsbFirst(data, 16);
      Idle(bus);
      bus.WaitWrite();
      break;
    default:  // E, C
      bus.SendMsbFirst(op == 'E' ? kEnable : kErase, 8);
      bus.WaitWrite();
      Idle(bus);
      break;
  }
  return true;
}

bool TF77007Frame::ProgramRange() {
  const uint32_t first = FirstCell(), last = LastCell();
  hw::TPowerGuard power;
  framework::e2StatusForm().BeginStatus(framework::smProgram, deviceIndex_, start_, end_);
  framework::UserBreak = false;
  bool result = true;
  for (uint32_t cell = first;; ++cell) {
    uint16_t data = CellFromBuffer(cell);
    framework::e2StatusForm().ShowProgress(ByteAddress(cell));
    uint16_t unused = data;
    AccessCell('C', unused, deviceIndex_, cell);
    AccessCell('E', unused, deviceIndex_, cell);
    result = AccessCell('W', data, deviceIndex_, cell);
    platform::ProcessMessages();
    if (!result || cell >= last || framework::UserBreak) break;
  }
  framework::e2StatusForm().EndStatus(result, framework::UserBreak, 0);
  return result;
}

std::unique_ptr<framework::TFamilyFrame> CreateF77007Frame() {
  return std::make_unique<TF77007Frame>();
}

}  // namespace devices
