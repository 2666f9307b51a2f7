#include "devices/i2cS.h"

#include <algorithm>

#include "framework/catalogue.h"
#include "hw/adapter_lines.h"
#include "hw/guards.h"

namespace devices {

namespace {

using hw::TLine;

struct TI2CSWiring {
  static constexpr TLine Scl = TLine::Out5;
  static constexpr TLine Sda = TLine::Out4;
  static constexpr TLine SdaIn = TLine::In2;
};

// The I2C line primitives: one line changed per read-modify-write of the data register,
// each change followed by a clock step.
class TI2CSBus {
 public:
  explicit TI2CSBus(const framework::TE2Info& row)
      : t_(static_cast<int32_t>(std::min<uint32_t>(row.ClockTime, INT32_MAX))),
        tw_(static_cast<int32_t>(std::min<uint32_t>(row.WriteTime, INT32_MAX))) {}

  void Scl(bool high) {
    lines_.Set(TI2CSWiring::Scl, high);
    t_();
  }
  void Sda(bool high, bool wait = true) {
    lines_.Set(TI2CSWiring::Sda, high);
    if (wait) t_();
  }
  void Start() {
    Scl(false);
    Sda(true);
    Scl(true);
    Sda(false);
    Scl(false);
  }
  void Stop() {
    Scl(false);
    Sda(false);
    Scl(true);
    Sda(true);
  }
  // Eight bits, most significant first; no acknowledge clock follows: SDA is released.
  void Send(uint8_t b) {
    for (int i = 7; i >= 0; --i) {
      Sda(((b >> i) & 1) != 0, false);
      Scl(false);  // already low: the data set-up wait
      Scl(true);
      Scl(false);
    }
    Sda(true);
  }
  uint8_t Receive() {
    Sda(true);
    uint8_t b = 0;
    for (int i = 0; i < 8; ++i) {
      Scl(true);
      b = static_cast<uint8_t>(b << 1 | (lines_.In(TI2CSWiring::SdaIn) ? 1 : 0));
      Scl(false);
    }
    return b;
  }
  void WaitWrite() const { tw_(); }

 private:
  hw::TLineDriver<hw::TCopy::ReadBack> lines_;
  hw::TWaitCycles t_, tw_;
};

constexpr uint8_t kRead = 0x80, kWrite = 0x40;

}  // namespace

bool TI2CSFrame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W') return true;
  TI2CSBus bus(framework::DeviceInfo(deviceIndex));
  const auto a = static_cast<uint8_t>((address & 0xF) << 2);
  hw::TPriorityGuard realtime;
  bus.Start();
  if (op == 'R') {
    bus.Send(kRead | a);
    data = bus.Receive();
    bus.Stop();
  } else {
    bus.Send(kWrite | a);
    bus.Send(static_cast<uint8_t>(data));
    bus.Stop();
    bus.WaitWrite();
  }
  return true;
}

std::unique_ptr<framework::TFamilyFrame> CreateI2CSFrame() {
  return std::make_unique<TI2CSFrame>();
}

}  // namespace devices
