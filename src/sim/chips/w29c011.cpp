#include "sim/chips/w29c011.h"

#include <algorithm>
#include <string>

#include "base/format.h"

namespace sim {

namespace {

bool High(uint32_t levels, TLine line) { return (levels & Bit(line)) != 0; }

struct TStep {
  uint32_t address;
  uint8_t data;
};
constexpr TStep kUnlock[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}};
constexpr TStep kSecond[] = {{0x5555, 0x80}, {0x5555, 0xAA}, {0x2AAA, 0x55}};

}  // namespace

TW29c011Chip::TW29c011Chip() : TVirtualChip("W29C011", kSize) {}

bool TW29c011Chip::Busy(uint64_t t) const {
  // A page still loading is lost with the power as surely as one being programmed.
  if (loading_) return t < lastLoad_ + kByteLoadTimeoutNs + kProgramNs;
  return t < busyUntil_;
}

std::optional<bool> TW29c011Chip::Output(uint64_t) { return (rb_ & 1) == 0; }

void TW29c011Chip::Reset(uint64_t t, uint32_t levels) {
  Settle(t);
  loading_ = false;
  armed_ = false;
  seqLen_ = 0;
  busyUntil_ = 0;
  sr_ = 0;
  rb_ = 0;
  writing_ = High(levels, TLine::Out3) && !High(levels, TLine::Out5);
  writeAddress_ = 0;
  enabled_ = High(levels, TLine::Out3) && High(levels, TLine::Out5);
}

void TW29c011Chip::Settle(uint64_t t) {
  if (!loading_ || t < lastLoad_ + kByteLoadTimeoutNs) return;
  const uint64_t start = lastLoad_ + kByteLoadTimeoutNs;
  for (uint32_t i = 0; i < kPage; ++i) Memory()[page_ * kPage + i] = loaded_[i] ? buffer_[i] : 0xFF;
  loading_ = false;
  busyUntil_ = start + kProgramNs;
}

uint8_t TW29c011Chip::DataLines(uint64_t t) {
  if (!enabled_) return 0xFF;  // nothing drives them: the board's pull-ups
  if (t < busyUntil_) return static_cast<uint8_t>((~lastData_ & 0x80) | (toggle_ ? 0x40 : 0x00));
  const uint32_t address = (sr_ >> 8) & 0xFFFF;
  return Memory()[address | (a16_ ? 0x10000u : 0u)];
}

void TW29c011Chip::LoadByte(uint64_t t, uint32_t address, uint8_t data) {
  const uint32_t page = address / kPage;
  if (!loading_) {
    loading_ = true;
    armed_ = false;
    page_ = page;
    loaded_.fill(false);
  } else if (page != page_) {
    Violation(
        t, base::Format("byte for %x loaded during the load of page %x", address, page_ * kPage));
    return;
  }
  buffer_[address % kPage] = data;
  loaded_[address % kPage] = true;
  lastData_ = data;
  lastLoad_ = t;
}

void TW29c011Chip::Replay(uint64_t t) {
  if (protected_ && !armed_) {
    Violation(t, base::Format("write of %2.2x to %x while the part is protected",
                              seq_[seqLen_ - 1].second, seq_[seqLen_ - 1].first));
  } else {
    for (int i = 0; i < seqLen_; ++i) LoadByte(t, seq_[i].first, seq_[i].second);
  }
  seqLen_ = 0;
}

void TW29c011Chip::WriteCycle(uint64_t t, uint32_t address, uint8_t data) {
  if (t < busyUntil_) {
    Violation(t, base::Format("write of %2.2x to %x during the programming cycle", data, address));
    return;
  }
  if (loading_) {
    LoadByte(t, address, data);
    return;
  }
  const TStep step{address & 0x7FFF, data};
  auto is = [&](const TStep& s) { return s.address == step.address && s.data == step.data; };
  seq_[static_cast<size_t>(seqLen_++)] = {address, data};
  bool continues = false;
  if (seqLen_ <= 2) {
    continues = is(kUnlock[seqLen_ - 1]);
  } else if (seqLen_ == 3 && is({0x5555, 0xA0})) {
    protected_ = true;
    armed_ = true;
    seqLen_ = 0;
    return;
  } else if (seqLen_ <= 5) {
    continues = is(kSecond[seqLen_ - 3]);
  } else if (is({0x5555, 0x20})) {
    protected_ = false;
    busyUntil_ = t + kProgramNs;
    seqLen_ = 0;
    return;
  } else if (is({0x5555, 0x10})) {
    std::fill(Memory().begin(), Memory().end(), 0xFF);
    busyUntil_ = t + kProgramNs;
    seqLen_ = 0;
    return;
  }
  if (continues) return;
  Replay(t);
}

void TW29c011Chip::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  Settle(t);
  a16_ = !High(levels, TLine::Out6);
  if ((changed & Bit(TLine::Out4)) && High(levels, TLine::Out4)) {
    const bool m1 = High(levels, TLine::Out1), m2 = High(levels, TLine::Out2);
    if (!m1 && m2)
      sr_ = ((sr_ << 1) | (High(levels, TLine::Out7) ? 0u : 1u)) & 0xFFFFFF;
    else if (m1 && !m2)
      rb_ = static_cast<uint8_t>(rb_ >> 1);
    else if (!m1 && !m2)
      rb_ = DataLines(t);
  }
  const bool ce = High(levels, TLine::Out3);
  const bool we = !High(levels, TLine::Out5);
  const bool write = ce && we;
  if (write && !writing_) {
    writing_ = true;
    writeAddress_ = ((sr_ >> 8) & 0xFFFF) | (a16_ ? 0x10000u : 0u);
  } else if (!write && writing_) {
    writing_ = false;
    WriteCycle(t, writeAddress_, static_cast<uint8_t>(sr_));
  }
  const bool read = ce && !we;
  if (read && !enabled_ && t < busyUntil_) toggle_ = !toggle_;
  enabled_ = read;
}

}  // namespace sim
