#include "sim/chips/hc11_target.h"

#include <cmath>

#include "sim/bench.h"
#include "sim/chips/hc05_target.h"

namespace sim {

namespace {

constexpr uint32_t kLoaderBaud = 1200, kTalkerBaud = 9600;
// Four character times at the loader's rate: the quiet line that ends a download.
constexpr uint64_t kIdleNs = 4 * 10 * 1'000'000'000ull / kLoaderBaud;

uint64_t BitNs(uint32_t baud) { return 1'000'000'000ull / baud; }

}  // namespace

THc11Target::THc11Target() : TVirtualChip("MC68HC11E9", kEepromSize) {}

uint32_t THc11Target::PcBaud() const {
  if (!bench_) return kLoaderBaud;
  return static_cast<uint32_t>(std::lround(bench_->Uart(bench_->AdapterCom()).Format().Baud()));
}

uint8_t THc11Target::Peek(uint16_t address) const {
  if (address >= kEepromStart && address < kEepromStart + kEepromSize)
    return Memory()[address - kEepromStart];
  if (address < ram_.size()) return ram_[address];
  return static_cast<uint8_t>(address ^ (address >> 8));  // a fixed ROM pattern
}

void THc11Target::Reset(uint64_t, uint32_t) {
  mode_ = Powered() ? TMode::Reset : TMode::Off;
  ram_.clear();
  pending_.clear();
}

void THc11Target::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  if (!(changed & Bit(TLine::RTS))) return;
  ram_.clear();
  pending_.clear();
  if (levels & Bit(TLine::RTS)) {
    mode_ = TMode::Loading;
    lastByte_ = t;
  } else {
    mode_ = TMode::Reset;
  }
}

void THc11Target::Send(uint64_t t, uint8_t byte, uint32_t baud) {
  if (!bench_) return;
  bench_->SerialToPc(SampleSerialFrame(byte, BitNs(baud), BitNs(PcBaud()), nullptr), t);
}

void THc11Target::RunUntil(uint64_t t) {
  if (mode_ != TMode::Loading || ram_.empty() || t - lastByte_ < kIdleNs) return;
  // The download is over: the program starts, sets 9600 baud and says hello.
  bool programs = false;
  for (size_t i = 0; i + 1 < ram_.size(); ++i)
    if (ram_[i] == 0x10 && ram_[i + 1] == 0x3B) programs = true;
  mode_ = programs ? TMode::ProgramTalker : TMode::ReadTalker;
  pending_.clear();
  Send(lastByte_ + kIdleNs, 0xAA, kTalkerBaud);
}

void THc11Target::OnSerialByte(uint64_t t, uint8_t byte) {
  RunUntil(t);
  if (mode_ == TMode::Off || mode_ == TMode::Reset) return;
  if (mode_ == TMode::Loading) {
    const uint8_t got = SampleSerialFrame(byte, BitNs(PcBaud()), BitNs(kLoaderBaud), nullptr);
    lastByte_ = t;
    if (got == 0xFF && ram_.empty() && pending_.empty()) {
      pending_.push_back(got);  // the rate byte: answered, not stored
      Send(t, got, kLoaderBaud);
      return;
    }
    if (ram_.size() < 512) ram_.push_back(got);
    Send(t, got, kLoaderBaud);  // the loader echoes what it stored
    return;
  }
  pending_.push_back(SampleSerialFrame(byte, BitNs(PcBaud()), BitNs(kTalkerBaud), nullptr));
  const size_t need = mode_ == TMode::ProgramTalker ? 3 : 2;
  if (pending_.size() < need) return;
  const uint16_t address = static_cast<uint16_t>((pending_[0] << 8) | pending_[1]);
  if (mode_ == TMode::ProgramTalker && address >= kEepromStart &&
      address < kEepromStart + kEepromSize)
    Memory()[address - kEepromStart] = pending_[2];  // erased to FF, then programmed
  pending_.clear();
  Send(t, Peek(address), kTalkerBaud);
}

}  // namespace sim
