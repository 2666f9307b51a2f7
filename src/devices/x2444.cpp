#include "devices/x2444.h"

#include "devices/small_serial_bus.h"
#include "framework/status.h"
#include "hw/guards.h"
#include "platform/app_hooks.h"

namespace devices {

namespace {

using hw::TLine;

struct TX2444Wiring {
  static constexpr TLine Enable = TLine::Out3;  // CE, high during a command
  static constexpr TLine Clk = TLine::Out5;
  static constexpr TLine Din = TLine::Out4;
  static constexpr TLine Dout = TLine::In3;
};
using TBus = TSmallSerialBus<TX2444Wiring>;

void Idle(TBus& bus) {
  bus.Lo(TX2444Wiring::Enable);
  bus.Hi(TX2444Wiring::Clk);
  bus.Lo(TX2444Wiring::Din);
}

// Instruction bytes: a start bit, the address in bits 1-4, the opcode in bits 5-7.
constexpr uint8_t kRead = 0x61, kWrite = 0xC1, kWren = 0x21, kWrds = 0x01, kRecall = 0xA1,
                  kStore = 0x81;

// Restores a flag however the range operation ends.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

bool TX2444Frame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  uint8_t instruction = 0;
  switch (op) {
    case 'R':
      if (recallFirst_) {
        recallFirst_ = false;
        uint16_t unused = 0;
        AccessCell('L', unused, deviceIndex, 0);
      }
      instruction = static_cast<uint8_t>((address & 0xF) << 1 | kRead);
      break;
    case 'W':
      instruction = static_cast<uint8_t>((address & 0xF) << 1 | kWrite);
      break;
    case 'E':
      instruction = kWren;
      break;
    case 'D':
      instruction = kWrds;
      break;
    case 'L':
      instruction = kRecall;
      break;
    case 'S':
      instruction = kStore;
      break;
    default:
      return true;
  }
  const framework::TE2Info& row = framework::DeviceInfo(deviceIndex);
  const int width = row.Width == 16 ? 16 : 8;
  TBus bus(row, hw::DataValue({{TLine::Out3, false}, {TLine::Out4, false}, {TLine::Out5, false}}));
  hw::TPriorityGuard realtime;
  Idle(bus);
  bus.WaitT();
  bus.Hi(TX2444Wiring::Enable);
  bus.WaitT();
  bus.Lo(TX2444Wiring::Clk);
  bus.WaitT();
  bus.SendLsbFirst(instruction, 8);
  switch (op) {
    case 'R': {
      // The first bit is out before any clock.
      uint32_t v = bus.In() ? 1u : 0u;
      for (int i = 1; i < width; ++i) {
        bus.ClockPulse();
        bus.WaitT();
        if (bus.In()) v |= 1u << i;
      }
      data = static_cast<uint16_t>(v);
      bus.Hi(TX2444Wiring::Clk);
      bus.WaitT();
      Idle(bus);
      bus.ClockPulse();
      break;
    }
    case 'W':
      bus.SendLsbFirst(data, width);
      bus.WaitWrite();
      Idle(bus);
      break;
    case 'E':
      bus.Hi(TX2444Wiring::Clk);
      bus.WaitT();
      Idle(bus);
      bus.WaitWrite();
      break;
    default:  // D, L, S
      Idle(bus);
      bus.WaitWrite();
      break;
  }
  return true;
}

bool TX2444Frame::BlankCheck() {
  TFlagScope recall(recallFirst_);
  return TE2BaseFrame::BlankCheck();
}

bool TX2444Frame::ReadRange() {
  TFlagScope recall(recallFirst_);
  return TE2BaseFrame::ReadRange();
}

bool TX2444Frame::VerifyRange() {
  TFlagScope recall(recallFirst_);
  return TE2BaseFrame::VerifyRange();
}

bool TX2444Frame::ProgramRange() {
  const uint32_t first = FirstCell(), last = LastCell();
  hw::TPowerGuard power;
  framework::e2StatusForm().BeginStatus(framework::smProgram, deviceIndex_, start_, end_);
  framework::UserBreak = false;
  uint16_t unused = 0;
  AccessCell('L', unused, deviceIndex_, 0);
  AccessCell('E', unused, deviceIndex_, 0);
  bool result = true;
  for (uint32_t cell = first;; ++cell) {
    uint16_t data = CellFromBuffer(cell);
    framework::e2StatusForm().ShowProgress(ByteAddress(cell));
    result = AccessCell('W', data, deviceIndex_, cell);
    platform::ProcessMessages();
    if (!result || cell >= last || framework::UserBreak) break;
  }
  AccessCell('S', unused, deviceIndex_, 0);
  framework::e2StatusForm().EndStatus(result, framework::UserBreak, 0);
  return result;
}

void TX2444Frame::CreateWnd() {
  TE2BaseFrame::CreateWnd();
  EraseBtn.Visible = false;
}

std::unique_ptr<framework::TFamilyFrame> CreateX2444Frame() {
  return std::make_unique<TX2444Frame>();
}

}  // namespace devices
