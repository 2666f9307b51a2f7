#include "sim/chips/clocked_serial_eeprom.h"

#include <array>
#include <memory>
#include <string>

#include "sim/bench.h"

namespace sim {

namespace {

constexpr uint64_t kMs = 1000000;
// Slow parts: clock phases of at least 2 us, outputs valid 1 us after the edge.
constexpr TClockLimits kClock{2000, 2000};
constexpr uint64_t kAccessNs = 1000;

constexpr std::array<TSmallSerialPart, 11> kParts{{
    {{"SDE2506", 128, 20 * kMs}, TSmallFamily::Sde2506},
    {{"77005", 32, 20 * kMs}, TSmallFamily::F77007},
    {{"77007", 32, 50 * kMs}, TSmallFamily::F77007},
    {{"CXK1011", 64, 100 * kMs}, TSmallFamily::Cxk},
    {{"CXK1012", 128, 100 * kMs}, TSmallFamily::Cxk},
    {{"CXK1013", 256, 100 * kMs}, TSmallFamily::Cxk},
    {{"TC89101P", 128, 20 * kMs}, TSmallFamily::Tc89},
    {{"TC89102P", 256, 20 * kMs}, TSmallFamily::Tc89},
    {{"M6M80011", 128, 20 * kMs}, TSmallFamily::M6m800},
    {{"M6M80021", 256, 20 * kMs}, TSmallFamily::M6m800},
    {{"M6M80041", 512, 20 * kMs}, TSmallFamily::M6m800},
}};

bool High(uint32_t levels, TLine line) { return (levels & Bit(line)) != 0; }

std::string Ns(uint64_t ns) { return std::to_string(ns) + " ns"; }

uint16_t Word(const std::vector<uint8_t>& m, uint32_t word) {
  return static_cast<uint16_t>(m[2 * word] << 8 | m[2 * word + 1]);
}
void SetWord(std::vector<uint8_t>& m, uint32_t word, uint16_t v) {
  m[2 * word] = static_cast<uint8_t>(v >> 8);
  m[2 * word + 1] = static_cast<uint8_t>(v);
}

}  // namespace

std::span<const TSmallSerialPart> SmallSerialParts() { return kParts; }

std::shared_ptr<TVirtualChip> MakeSmallSerialChip(std::string_view name) {
  // The catalogue's rows add an organisation or a remark to the part number.
  for (std::string_view suffix : {" x16", " not tested"}) {
    if (name.size() > suffix.size() && SameName(name.substr(name.size() - suffix.size()), suffix)) {
      name = name.substr(0, name.size() - suffix.size());
      break;
    }
  }
  for (const auto& part : kParts) {
    if (!SameName(part.params.name, name)) continue;
    switch (part.family) {
      case TSmallFamily::Sde2506:
        return std::make_shared<TSde2506>(part.params);
      case TSmallFamily::F77007:
        return std::make_shared<TF77007Chip>(part.params);
      case TSmallFamily::Cxk:
        return std::make_shared<TCxkChip>(part.params);
      case TSmallFamily::Tc89:
        return std::make_shared<TTc89Chip>(part.params);
      case TSmallFamily::M6m800:
        return std::make_shared<TM6m800Chip>(part.params);
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------- SDE2506

TSde2506::TSde2506(const TSmallSerialParams& p) : TVirtualChip(p.name, p.size), p_(p) {}

void TSde2506::Attach(TBench& bench) { bench.TieInput(TLine::In2, TLine::Out4); }
void TSde2506::Detach(TBench& bench) { bench.UntieInput(TLine::In2); }

std::optional<bool> TSde2506::Output(uint64_t t) {
  // Open drain: a 1 releases the pin.
  const auto level = out_.Get(t);
  if (level && !*level) return false;
  return std::nullopt;
}

void TSde2506::Reset(uint64_t, uint32_t levels) {
  phase_ = High(levels, TLine::Out3) ? TPhase::Command : TPhase::Idle;
  shift_ = 0;
  count_ = 0;
  programming_ = false;
  out_.Release();
}

void TSde2506::EndProgramming(uint64_t t) {
  programming_ = false;
  const uint64_t length = t - programStart_;
  if (length < p_.writeCycleNs) {
    Violation(t, "programming phase of " + Ns(length) + ", less than " + Ns(p_.writeCycleNs));
    return;
  }
  uint8_t& cell = Memory()[address_];
  cell = erase_ ? 0xFF : static_cast<uint8_t>(cell & data_);
}

void TSde2506::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool select = High(levels, TLine::Out3);
  const bool clk = High(levels, TLine::Out5);
  const bool data = High(levels, TLine::Out4);
  if (changed & Bit(TLine::Out5)) {
    CheckClock(t, clk, kClock);
    if (clk) {
      switch (phase_) {
        case TPhase::Command:
          if (count_ < 16)
            shift_ |= static_cast<uint32_t>(data) << count_;
          else
            Violation(t, "more than 16 command bits");
          ++count_;
          break;
        case TPhase::Read:
          ++clocks_;
          break;
        case TPhase::Program:
          if (++clocks_ == 2) {
            programming_ = true;
            erase_ = data;
            programStart_ = t;
          } else if (clocks_ > 2) {
            Violation(t, "clock after the programming phase");
          }
          break;
        case TPhase::Idle:
          break;
      }
    } else if (phase_ == TPhase::Read && clocks_ >= 1) {
      if (outIndex_ < 8)
        out_.Set(t, ((Memory()[address_] >> outIndex_++) & 1) != 0, kAccessNs);
      else
        out_.Release();
    } else if (phase_ == TPhase::Program && programming_) {
      EndProgramming(t);
    }
  }
  if (changed & Bit(TLine::Out3)) {
    if (select) {
      if (programming_) EndProgramming(t);
      out_.Release();
      phase_ = TPhase::Command;
      shift_ = 0;
      count_ = 0;
    } else if (phase_ == TPhase::Command) {
      clocks_ = 0;
      outIndex_ = 0;
      if (count_ == 8 && !(shift_ & 0x80)) {
        phase_ = TPhase::Read;
        address_ = static_cast<uint8_t>(shift_ & 0x7F);
      } else if (count_ == 16 && (shift_ & 0x8000)) {
        phase_ = TPhase::Program;
        address_ = static_cast<uint8_t>((shift_ >> 8) & 0x7F);
        data_ = static_cast<uint8_t>(shift_);
      } else {
        if (count_ != 0) Violation(t, "command of " + std::to_string(count_) + " bits");
        phase_ = TPhase::Idle;
      }
    }
  }
}

// ---------------------------------------------------------------------------- 77005/77007

TF77007Chip::TF77007Chip(const TSmallSerialParams& p) : TClockedInOutChip(p) {}

void TF77007Chip::Reset(uint64_t, uint32_t levels) {
  phase_ = High(levels, TLine::Out3) ? TPhase::WaitStart : TPhase::Deselected;
  enabled_ = false;
  busyUntil_ = 0;
  out_.Release();
}

void TF77007Chip::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool cs = High(levels, TLine::Out3);
  const bool clk = High(levels, TLine::Out5);
  const bool di = High(levels, TLine::Out4);
  if (changed & Bit(TLine::Out3)) {
    out_.Release();
    phase_ = cs ? TPhase::WaitStart : TPhase::Deselected;
    if (cs) ForgetClock();
  }
  if (!(changed & Bit(TLine::Out5)) || phase_ == TPhase::Deselected) return;
  CheckClock(t, clk, kClock);
  if (!clk) return;
  const uint32_t words = p_.size / 2;
  switch (phase_) {
    case TPhase::WaitStart:
      if (!di) return;
      if (Busy(t)) Violation(t, "command during the write cycle");
      phase_ = TPhase::Command;
      shift_ = 0;
      count_ = 0;
      return;
    case TPhase::Command: {
      shift_ = shift_ << 1 | di;
      if (++count_ < 8) return;
      const uint8_t cmd = static_cast<uint8_t>(shift_);
      const uint32_t address = (cmd & 0x3F) % words;
      phase_ = TPhase::Done;
      if ((cmd & 0xC0) == 0xC0) {
        outWord_ = Word(Memory(), address);
        outLeft_ = 16;
        word_ = address;
        phase_ = TPhase::ReadData;
      } else if ((cmd & 0xC0) == 0x00) {
        word_ = address;
        shift_ = 0;
        count_ = 0;
        phase_ = TPhase::WriteData;
      } else if ((cmd & 0xF0) == 0x70) {
        enabled_ = true;
      } else if ((cmd & 0xF0) == 0x40) {
        if (enabled_) {
          for (uint32_t w = 0; w < words; ++w) SetWord(Memory(), w, 0xFFFF);
          busyUntil_ = t + p_.writeCycleNs;
          enabled_ = false;
        }
      } else {
        Violation(t, "unknown command " + std::to_string(cmd));
      }
      return;
    }
    case TPhase::WriteData:
      shift_ = shift_ << 1 | di;
      if (++count_ < 16) return;
      phase_ = TPhase::Done;
      if (!enabled_) {
        Violation(t, "write while writing is disabled");
        return;
      }
      SetWord(Memory(), word_, static_cast<uint16_t>(shift_));
      busyUntil_ = t + p_.writeCycleNs;
      enabled_ = false;
      return;
    case TPhase::ReadData:
      if (outLeft_ > 0)
        out_.Set(t, ((outWord_ >> --outLeft_) & 1) != 0, kAccessNs);
      else
        out_.Release();
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------- CXK101x

TCxkChip::TCxkChip(const TSmallSerialParams& p) : TClockedInOutChip(p) {}

void TCxkChip::Reset(uint64_t, uint32_t levels) {
  phase_ = High(levels, TLine::Out3) ? TPhase::Deselected : TPhase::Command;
  shift_ = 0;
  count_ = 0;
  busyUntil_ = 0;
  out_.Release();
}

void TCxkChip::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool cs = !High(levels, TLine::Out3);
  const bool clk = High(levels, TLine::Out5);
  const bool di = High(levels, TLine::Out4);
  if (changed & Bit(TLine::Out3)) {
    out_.Release();
    phase_ = cs ? TPhase::Command : TPhase::Deselected;
    shift_ = 0;
    count_ = 0;
    if (cs) ForgetClock();
  }
  if (!(changed & Bit(TLine::Out5)) || phase_ == TPhase::Deselected) return;
  CheckClock(t, clk, kClock);
  if (!clk) return;
  switch (phase_) {
    case TPhase::Command: {
      if (count_ == 0 && Busy(t)) Violation(t, "command during the write cycle");
      shift_ = shift_ << 1 | di;
      if (++count_ < 12) return;
      address_ = ((shift_ >> 4) & 0xFF) % p_.size;
      const uint32_t op = shift_ & 0xF;
      if (op == 0xA) {
        outBits_ = static_cast<uint16_t>(kLeadingBits << 8 | Memory()[address_]);
        outLeft_ = 12;
        phase_ = TPhase::ReadData;
      } else if (op == 0x2) {
        shift_ = 0;
        count_ = 0;
        phase_ = TPhase::WriteData;
      } else {
        Violation(t, "unknown command " + std::to_string(op));
        phase_ = TPhase::Done;
      }
      return;
    }
    case TPhase::WriteData:
      shift_ = shift_ << 1 | di;
      if (++count_ < 12) return;
      Memory()[address_] = static_cast<uint8_t>(shift_);
      busyUntil_ = t + p_.writeCycleNs;
      phase_ = TPhase::Done;
      return;
    case TPhase::ReadData:
      if (outLeft_ > 0)
        out_.Set(t, ((outBits_ >> --outLeft_) & 1) != 0, kAccessNs);
      else
        out_.Release();
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------- TC891xx

TTc89Chip::TTc89Chip(const TSmallSerialParams& p) : TClockedInOutChip(p) {}

void TTc89Chip::Reset(uint64_t, uint32_t levels) {
  phase_ = High(levels, TLine::Out3) ? TPhase::Deselected : TPhase::Command;
  shift_ = 0;
  count_ = 0;
  enabled_ = false;
  busyUntil_ = 0;
  out_.Release();
}

void TTc89Chip::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool cs = !High(levels, TLine::Out3);
  const bool clk = High(levels, TLine::Out5);
  const bool di = High(levels, TLine::Out4);
  if (changed & Bit(TLine::Out3)) {
    out_.Release();
    phase_ = cs ? TPhase::Command : TPhase::Deselected;
    shift_ = 0;
    count_ = 0;
    if (cs) ForgetClock();
  }
  if (!(changed & Bit(TLine::Out5)) || phase_ == TPhase::Deselected) return;
  CheckClock(t, clk, kClock);
  if (!clk) return;
  switch (phase_) {
    case TPhase::Command: {
      if (count_ == 0 && Busy(t)) Violation(t, "command during the write cycle");
      shift_ |= static_cast<uint32_t>(di) << count_;
      if (++count_ < 16) return;
      width_ = High(levels, TLine::Out2) ? 16 : 8;
      const uint32_t cells = width_ == 16 ? p_.size / 2 : p_.size;
      address_ = (shift_ & 0xFF) % cells;
      const uint8_t instruction = static_cast<uint8_t>(shift_ >> 8);
      phase_ = TPhase::Done;
      switch (instruction) {
        case 0x01:
          outBits_ = width_ == 16 ? Word(Memory(), address_) : Memory()[address_];
          outLeft_ = width_;
          phase_ = TPhase::ReadData;
          break;
        case 0x06:
          shift_ = 0;
          count_ = 0;
          phase_ = TPhase::WriteData;
          break;
        case 0x09:
          enabled_ = true;
          break;
        case 0x0B:
          enabled_ = false;
          break;
        case 0x0C:
          if (!enabled_) {
            Violation(t, "erase all while writing is disabled");
            break;
          }
          std::fill(Memory().begin(), Memory().end(), 0xFF);
          busyUntil_ = t + p_.writeCycleNs;
          break;
        default:
          Violation(t, "unknown instruction " + std::to_string(instruction));
      }
      return;
    }
    case TPhase::WriteData:
      shift_ |= static_cast<uint32_t>(di) << count_;
      if (++count_ < width_) return;
      phase_ = TPhase::Done;
      if (!enabled_) {
        Violation(t, "write while writing is disabled");
        return;
      }
      if (width_ == 16)
        SetWord(Memory(), address_, static_cast<uint16_t>(shift_));
      else
        Memory()[address_] = static_cast<uint8_t>(shift_);
      busyUntil_ = t + p_.writeCycleNs;
      return;
    case TPhase::ReadData:
      if (outLeft_ > 0) {
        out_.Set(t, (outBits_ & 1) != 0, kAccessNs);
        outBits_ = static_cast<uint16_t>(outBits_ >> 1);
        --outLeft_;
      } else {
        out_.Release();
      }
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------- M6M800xx

TM6m800Chip::TM6m800Chip(const TSmallSerialParams& p) : TClockedInOutChip(p) {}

void TM6m800Chip::Reset(uint64_t, uint32_t levels) {
  const bool cs = !High(levels, TLine::Out2) && !High(levels, TLine::Out3);
  phase_ = cs ? TPhase::Command : TPhase::Deselected;
  shift_ = 0;
  count_ = 0;
  enabled_ = false;
  busyUntil_ = 0;
  out_.Release();
}

void TM6m800Chip::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool cs = !High(levels, TLine::Out2) && !High(levels, TLine::Out3);
  const bool clk = High(levels, TLine::Out5);
  const bool di = High(levels, TLine::Out4);
  const bool wasSelected = phase_ != TPhase::Deselected;
  if ((changed & (Bit(TLine::Out2) | Bit(TLine::Out3))) && cs != wasSelected) {
    out_.Release();
    phase_ = cs ? TPhase::Command : TPhase::Deselected;
    shift_ = 0;
    count_ = 0;
    if (cs) ForgetClock();
  }
  if (!(changed & Bit(TLine::Out5)) || phase_ == TPhase::Deselected) return;
  CheckClock(t, clk, kClock);
  if (!clk) return;
  const uint32_t words = p_.size / 2;
  switch (phase_) {
    case TPhase::Command: {
      if (count_ == 0 && Busy(t)) Violation(t, "command during the write cycle");
      shift_ |= static_cast<uint32_t>(di) << count_;
      if (++count_ < 16) return;
      instruction_ = static_cast<uint8_t>(shift_);
      address_ = ((shift_ >> 8) & 0xFF) % words;
      phase_ = TPhase::Done;
      switch (instruction_) {
        case 0x15:
          outBits_ = Word(Memory(), address_);
          outLeft_ = 16;
          phase_ = TPhase::ReadData;
          break;
        case 0x25:
          shift_ = 0;
          count_ = 0;
          phase_ = TPhase::WriteData;
          break;
        case 0xC5:
          enabled_ = true;
          break;
        case 0x05:
          enabled_ = false;
          break;
        default:
          Violation(t, "unknown instruction " + std::to_string(instruction_));
      }
      return;
    }
    case TPhase::WriteData:
      shift_ |= static_cast<uint32_t>(di) << count_;
      if (++count_ < 16) return;
      phase_ = TPhase::Done;
      if (!enabled_) {
        Violation(t, "write while writing is disabled");
        return;
      }
      SetWord(Memory(), address_, static_cast<uint16_t>(shift_));
      busyUntil_ = t + p_.writeCycleNs;
      return;
    case TPhase::ReadData:
      if (outLeft_ > 0) {
        out_.Set(t, (outBits_ & 1) != 0, kAccessNs);
        outBits_ = static_cast<uint16_t>(outBits_ >> 1);
        --outLeft_;
      } else {
        out_.Release();
      }
      return;
    default:
      return;
  }
}

}  // namespace sim
