#include "sim/masters/bus_traffic.h"

#include <cmath>

namespace sim {

// ---- I2C: a master and a 24C02 ----

namespace {
constexpr uint64_t kWriteCycleNs = 5'000'000;     // 24C02 tWR
constexpr uint64_t kMicrowireBusyNs = 2'000'000;  // 93Cxx tWP
}  // namespace

TI2CTraffic::TI2CTraffic(uint64_t bitNs, uint64_t startAt) : bit_(bitNs), t_(startAt) {
  wave_->At(t_, TLine::In1, true).At(t_, TLine::In2, true);
  t_ += bit_;
}

void TI2CTraffic::Sda(bool high) {
  if (high != sda_) wave_->At(t_ + bit_ / 4, TLine::In2, high);
  sda_ = high;
}

void TI2CTraffic::Start() {
  Sda(true);
  wave_->At(t_ + bit_ / 2, TLine::In1, true);
  wave_->At(t_ + 3 * bit_ / 4, TLine::In2, false);
  sda_ = false;
  wave_->At(t_ + bit_, TLine::In1, false);
  t_ += bit_;
}

void TI2CTraffic::Stop() {
  Sda(false);
  wave_->At(t_ + bit_ / 2, TLine::In1, true);
  wave_->At(t_ + 3 * bit_ / 4, TLine::In2, true);
  sda_ = true;
  t_ += bit_;
}

void TI2CTraffic::SendByte(uint8_t byte, const char* kind) {
  for (int i = 7; i >= 0; --i) {
    Sda((byte >> i) & 1);
    wave_->At(t_ + bit_ / 2, TLine::In1, true);
    wave_->At(t_ + bit_, TLine::In1, false);
    t_ += bit_;
  }
  // The memory acknowledges its own address (A2..A0 = 0) and every byte after it.
  Sda(false);
  wave_->At(t_ + bit_ / 2, TLine::In1, true);
  wave_->At(t_ + bit_, TLine::In1, false);
  t_ += bit_;
  items_.push_back({kind, 0, byte});
}

uint8_t TI2CTraffic::ReadByte(bool ack) {
  const uint8_t byte = memory_[counter_];
  counter_ = static_cast<uint8_t>(counter_ + 1);  // rolls over the whole memory
  for (int i = 7; i >= 0; --i) {
    Sda((byte >> i) & 1);
    wave_->At(t_ + bit_ / 2, TLine::In1, true);
    wave_->At(t_ + bit_, TLine::In1, false);
    t_ += bit_;
  }
  Sda(!ack);
  wave_->At(t_ + bit_ / 2, TLine::In1, true);
  wave_->At(t_ + bit_, TLine::In1, false);
  t_ += bit_;
  items_.push_back({"Read", 0, byte});
  return byte;
}

TI2CTraffic& TI2CTraffic::PageWrite(uint8_t address, const std::vector<uint8_t>& bytes) {
  Start();
  SendByte(0xA0, "Addr");
  SendByte(address, "Write");
  std::vector<uint8_t> page(memory_.begin() + (address & 0xF8),
                            memory_.begin() + (address & 0xF8) + 8);
  uint8_t offset = address & 7;
  for (uint8_t b : bytes) {
    SendByte(b, "Write");
    page[offset] = b;
    offset = (offset + 1) & 7;  // the page wraps
  }
  Stop();
  std::copy(page.begin(), page.end(), memory_.begin() + (address & 0xF8));
  counter_ = static_cast<uint8_t>((address & 0xF8) | offset);
  t_ += kWriteCycleNs;
  return *this;
}

TI2CTraffic& TI2CTraffic::RandomRead(uint8_t address, int count) {
  Start();
  SendByte(0xA0, "Addr");
  SendByte(address, "Write");
  counter_ = address;
  Start();
  SendByte(0xA1, "Addr");
  for (int i = 0; i < count; ++i) ReadByte(i + 1 < count);
  Stop();
  return *this;
}

TI2CTraffic& TI2CTraffic::Idle(uint64_t ns) {
  t_ += ns;
  return *this;
}

// ---- Microwire: a host and a 93Cxx ----

TMicrowireTraffic::TMicrowireTraffic(int addrBits, int width, uint64_t clockNs, uint64_t startAt)
    : addrBits_(addrBits),
      width_(width),
      clk_(clockNs),
      t_(startAt),
      memory_(size_t{1} << addrBits, width == 16 ? 0xFFFF : 0xFF) {
  for (TLine l : {TLine::In1, TLine::In2, TLine::In4}) wave_->At(t_, l, false);
  wave_->At(t_, TLine::In3, true);  // DO released
  t_ += clk_;
}

void TMicrowireTraffic::Clock(bool di) {
  wave_->At(t_ + clk_ / 4, TLine::In2, di);
  wave_->At(t_ + clk_ / 2, TLine::In1, true);
  wave_->At(t_ + clk_, TLine::In1, false);
  t_ += clk_;
}

void TMicrowireTraffic::Command(uint32_t opcode, uint32_t address) {
  wave_->At(t_, TLine::In4, true);
  t_ += clk_ / 2;
  Clock(true);
  Clock(opcode & 2);
  Clock(opcode & 1);
  for (int i = addrBits_ - 1; i >= 0; --i) Clock((address >> i) & 1);
}

void TMicrowireTraffic::Deselect() {
  wave_->At(t_ + clk_ / 4, TLine::In2, false);
  wave_->At(t_ + clk_ / 2, TLine::In4, false);
  wave_->At(t_ + clk_ / 2, TLine::In3, true);  // the memory releases DO
  t_ += clk_;
}

// The host raises CS and watches DO: low while the memory programs, then high.
void TMicrowireTraffic::Busy() {
  wave_->At(t_, TLine::In4, true);
  if (writeEnabled_) {
    wave_->At(t_ + clk_ / 8, TLine::In3, false);
    t_ += kMicrowireBusyNs;
    wave_->At(t_, TLine::In3, true);
  }
  t_ += clk_;
  Deselect();
}

TMicrowireTraffic& TMicrowireTraffic::Ewen() {
  Command(0, 3u << (addrBits_ - 2));
  Deselect();
  writeEnabled_ = true;
  items_.push_back({"Write Enable", 0, 0});
  return *this;
}

TMicrowireTraffic& TMicrowireTraffic::Ewds() {
  Command(0, 0);
  Deselect();
  writeEnabled_ = false;
  items_.push_back({"Write Disable", 0, 0});
  return *this;
}

TMicrowireTraffic& TMicrowireTraffic::Write(uint32_t address, uint32_t data) {
  address &= (1u << addrBits_) - 1;
  Command(1, address);
  for (int i = width_ - 1; i >= 0; --i) Clock((data >> i) & 1);
  Deselect();
  if (writeEnabled_) memory_[address] = data & ((1u << width_) - 1);
  Busy();
  items_.push_back({"Write", address, data});
  return *this;
}

TMicrowireTraffic& TMicrowireTraffic::Erase(uint32_t address) {
  address &= (1u << addrBits_) - 1;
  Command(3, address);
  Deselect();
  if (writeEnabled_) memory_[address] = (1u << width_) - 1;
  Busy();
  items_.push_back({"Erase", address, 0});
  return *this;
}

TMicrowireTraffic& TMicrowireTraffic::Read(uint32_t address) {
  address &= (1u << addrBits_) - 1;
  Command(2, address);
  // The dummy zero follows the rising edge of the last address bit; each data bit
  // follows the next rising edge, as DO toggles on rising SK.
  const uint64_t tpd = clk_ / 8;
  wave_->At(t_ - clk_ / 2 + tpd, TLine::In3, false);
  const uint32_t data = memory_[address];
  for (int i = width_ - 1; i >= 0; --i) {
    wave_->At(t_ + clk_ / 2 + tpd, TLine::In3, (data >> i) & 1);
    Clock(false);
  }
  Deselect();
  items_.push_back({"Read", address, data});
  return *this;
}

TMicrowireTraffic& TMicrowireTraffic::Idle(uint64_t ns) {
  t_ += ns;
  return *this;
}

// ---- clocks and playback ----

std::shared_ptr<TWaveformSource> MakeClockSource(TLine input, double hz, double duty,
                                                 uint64_t periods, uint64_t startAt,
                                                 uint64_t& endTime) {
  const double period = 1e9 / hz;
  const auto high = static_cast<uint64_t>(std::llround(period * duty / 100));
  const auto low = static_cast<uint64_t>(std::llround(period)) - high;
  auto wave = std::make_shared<TWaveformSource>();
  // Low for one low phase first, so the first rising edge is seen even on an input that
  // floated high before.
  wave->At(startAt, input, false);
  wave->Square(input, startAt + low, high, low, periods);
  endTime = startAt + low + periods * (high + low);
  return wave;
}

std::shared_ptr<TWaveformSource> MakePlaybackSource(const std::vector<TLevelStep>& steps,
                                                    uint64_t startAt) {
  auto wave = std::make_shared<TWaveformSource>();
  uint8_t prev = 0;
  for (int r = 0; r < 4; ++r) wave->At(startAt, InLine(r + 1), false);
  for (const auto& s : steps) {
    for (int r = 0; r < 4; ++r) {
      const auto bit = static_cast<uint8_t>(0x80 >> r);
      if ((s.level ^ prev) & bit) wave->At(startAt + s.t, InLine(r + 1), s.level & bit);
    }
    prev = s.level;
  }
  return wave;
}

}  // namespace sim
