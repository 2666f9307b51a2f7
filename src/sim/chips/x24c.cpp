#include "sim/chips/x24c.h"

#include <algorithm>
#include <string>

#include "sim/bench.h"

namespace sim {

namespace {

constexpr uint64_t kMs = 1000000;
constexpr TClockLimits kX24c44Clock{400, 400};    // tSKH, tSKL
constexpr TClockLimits kX24c00Clock{4000, 4700};  // 100 kHz I2C
constexpr uint64_t kStoreNs = 10 * kMs;
constexpr uint64_t kWriteNs = 10 * kMs;
constexpr uint64_t kAccessNs = 1000;       // X24C00: SCL low to data out
constexpr uint64_t kX24c44AccessNs = 375;  // tPD

bool High(uint32_t levels, TLine line) { return (levels & Bit(line)) != 0; }

}  // namespace

std::shared_ptr<TVirtualChip> MakeX24Chip(std::string_view name) {
  if (SameName(name, "X24C44")) return std::make_shared<TX24c44Chip>("X24C44", 32, 16);
  if (SameName(name, "X24C30")) return std::make_shared<TX24c44Chip>("X24C30", 8, 8);
  if (SameName(name, "X24C00")) return std::make_shared<TX24c00Chip>();
  return nullptr;
}

// ---------------------------------------------------------------------------- X24C44

TX24c44Chip::TX24c44Chip(const char* name, uint32_t size, int width)
    : TVirtualChip(name, size), width_(width), ram_(size, 0) {}

uint16_t TX24c44Chip::RamCell(uint32_t a) const {
  return width_ == 16 ? static_cast<uint16_t>(ram_[2 * a] << 8 | ram_[2 * a + 1]) : ram_[a];
}

void TX24c44Chip::Reset(uint64_t, uint32_t levels) {
  std::copy(Memory().begin(), Memory().end(), ram_.begin());  // the power-up recall
  wel_ = false;
  recalled_ = false;
  busyUntil_ = 0;
  phase_ = High(levels, TLine::Out3) ? TPhase::WaitStart : TPhase::Deselected;
  out_.Release();
}

void TX24c44Chip::Shift(uint64_t t) {
  if (outLeft_ == 0) {
    out_.Release();
    return;
  }
  out_.Set(t, (outBits_ & 1) != 0, kX24c44AccessNs);
  outBits_ = static_cast<uint16_t>(outBits_ >> 1);
  --outLeft_;
}

void TX24c44Chip::Execute(uint64_t t, int op) {
  switch (op) {
    case 0:  // WRDS
      wel_ = false;
      break;
    case 1:  // STORE
      if (!wel_ || !recalled_) {
        Violation(t, wel_ ? "store without a recall since power-up"
                          : "store while the write enable latch is reset");
        break;
      }
      std::copy(ram_.begin(), ram_.end(), Memory().begin());
      busyUntil_ = t + kStoreNs;
      wel_ = false;
      break;
    case 2:  // SLEEP
      break;
    case 3:  // WRITE
      shift_ = 0;
      count_ = 0;
      phase_ = TPhase::WriteData;
      return;
    case 4:  // WREN
      wel_ = true;
      break;
    case 5:  // RECALL
      std::copy(Memory().begin(), Memory().end(), ram_.begin());
      recalled_ = true;
      break;
    default:
      break;
  }
  phase_ = TPhase::Done;
}

void TX24c44Chip::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool ce = High(levels, TLine::Out3);
  const bool sk = High(levels, TLine::Out5);
  const bool di = High(levels, TLine::Out4);
  if (changed & Bit(TLine::Out3)) {
    out_.Release();
    phase_ = ce ? TPhase::WaitStart : TPhase::Deselected;
    if (ce) ForgetClock();
  }
  if (!(changed & Bit(TLine::Out5)) || phase_ == TPhase::Deselected) return;
  CheckClock(t, sk, kX24c44Clock);
  const uint32_t cells = width_ == 16 ? Size() / 2 : Size();
  if (phase_ == TPhase::ReadData) {
    // The eighth clock is a don't-care: D0 goes out when it falls, every later bit when
    // the clock rises.
    if (sk && readStage_ == 0) {
      readStage_ = 1;
    } else if (!sk && readStage_ == 1) {
      readStage_ = 2;
      outBits_ = RamCell(address_);
      outLeft_ = width_;
      Shift(t);
    } else if (sk && readStage_ == 2) {
      Shift(t);
    }
    return;
  }
  if (!sk) return;
  switch (phase_) {
    case TPhase::WaitStart:
      if (!di) return;
      if (Busy(t)) Violation(t, "instruction during the store cycle");
      phase_ = TPhase::Instruction;
      shift_ = 0;
      count_ = 0;
      return;
    case TPhase::Instruction: {
      shift_ |= static_cast<uint32_t>(di) << count_;
      ++count_;
      address_ = (shift_ & 0xF) % cells;
      const int b5 = (shift_ >> 4) & 1, b6 = (shift_ >> 5) & 1, b7 = (shift_ >> 6) & 1;
      if (count_ == 6 && b5 && b6) {
        phase_ = TPhase::ReadData;
        readStage_ = 0;
      } else if (count_ == 7) {
        Execute(t, b5 << 2 | b6 << 1 | b7);
      }
      return;
    }
    case TPhase::WriteData:
      shift_ |= static_cast<uint32_t>(di) << count_;
      if (++count_ < width_) return;
      phase_ = TPhase::Done;
      if (!wel_) {
        Violation(t, "write while the write enable latch is reset");
        return;
      }
      if (width_ == 16) {
        ram_[2 * address_] = static_cast<uint8_t>(shift_ >> 8);
        ram_[2 * address_ + 1] = static_cast<uint8_t>(shift_);
      } else {
        ram_[address_] = static_cast<uint8_t>(shift_);
      }
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------- X24C00

TX24c00Chip::TX24c00Chip() : TVirtualChip("X24C00", 16) {}

void TX24c00Chip::Attach(TBench& bench) { bench.TieInput(TLine::In2, TLine::Out4); }
void TX24c00Chip::Detach(TBench& bench) { bench.UntieInput(TLine::In2); }

std::optional<bool> TX24c00Chip::Output(uint64_t t) {
  const auto level = out_.Get(t);
  if (level && !*level) return false;  // open drain
  return std::nullopt;
}

void TX24c00Chip::Reset(uint64_t, uint32_t) {
  phase_ = TPhase::Idle;
  pending_ = false;
  busyUntil_ = 0;
  out_.Release();
}

void TX24c00Chip::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool scl = High(levels, TLine::Out5);
  const bool sda = High(levels, TLine::Out4);
  if ((changed & Bit(TLine::Out4)) && scl && !(changed & Bit(TLine::Out5))) {
    if (!sda) {  // start
      if (Busy(t)) Violation(t, "start during the write cycle");
      out_.Release();
      pending_ = false;
      phase_ = TPhase::Command;
      shift_ = 0;
      count_ = 0;
      ForgetClock();
    } else {  // stop
      out_.Release();
      if (pending_) {
        Memory()[address_] = data_;
        busyUntil_ = t + kWriteNs;
        pending_ = false;
      }
      phase_ = TPhase::Idle;
    }
    return;
  }
  if (!(changed & Bit(TLine::Out5)) || phase_ == TPhase::Idle) return;
  CheckClock(t, scl, kX24c00Clock);
  if (!scl) {
    if (phase_ != TPhase::ReadData) return;
    if (outLeft_ > 0) {
      --outLeft_;
      out_.Set(t, ((Memory()[address_] >> outLeft_) & 1) != 0, kAccessNs);
    } else {
      out_.Release();
      phase_ = TPhase::Done;
    }
    return;
  }
  switch (phase_) {
    case TPhase::Command:
      shift_ = static_cast<uint8_t>(shift_ << 1 | sda);
      if (++count_ < 8) return;
      address_ = static_cast<uint8_t>((shift_ >> 2) & 0xF);
      if ((shift_ & 0xC3) == 0x80) {
        phase_ = TPhase::ReadData;
        outLeft_ = 8;
      } else if ((shift_ & 0xC3) == 0x40) {
        phase_ = TPhase::WriteData;
        shift_ = 0;
        count_ = 0;
      } else {
        Violation(t, "unknown command byte " + std::to_string(shift_));
        phase_ = TPhase::Done;
      }
      return;
    case TPhase::WriteData:
      shift_ = static_cast<uint8_t>(shift_ << 1 | sda);
      if (++count_ < 8) return;
      data_ = shift_;
      pending_ = true;
      phase_ = TPhase::Done;
      return;
    default:
      return;
  }
}

}  // namespace sim
