#include "sim/chips/pic.h"

#include <algorithm>
#include <array>
#include <string>

#include "sim/bench.h"

namespace sim {

namespace {

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000000;
constexpr uint64_t kPulse = 100 * kUs;  // EPROM programming pulse

constexpr std::array<TPicParams, 10> kPicParams{{
    {"PIC12C508", 12, TPicMemory::Eprom, 512, 0, true, 0, kPulse, 8, 0x2000},
    {"PIC12C509", 12, TPicMemory::Eprom, 1024, 0, true, 0, kPulse, 8, 0x2000},
    {"PIC12CE518", 12, TPicMemory::Eprom, 512, 0, true, 0, kPulse, 8, 0x2000},
    {"PIC12CE519", 12, TPicMemory::Eprom, 1024, 0, true, 0, kPulse, 8, 0x2000},
    {"PIC16C554", 14, TPicMemory::Eprom, 512, 0, false, 0, kPulse, 25, 0x4010},
    {"PIC16C556", 14, TPicMemory::Eprom, 1024, 0, false, 0, kPulse, 25, 0x4010},
    {"PIC16C558", 14, TPicMemory::Eprom, 2048, 0, false, 0, kPulse, 25, 0x4010},
    // CP bits 13..4 on the 16F83/84; CP1:CP0 twice (13:12 and 5:4) on the 16F877.
    {"PIC16F83", 14, TPicMemory::Flash, 512, 64, false, 0x3FF0, 10 * kMs, 0, 0x4280},
    {"PIC16F84", 14, TPicMemory::Flash, 1024, 64, false, 0x3FF0, 10 * kMs, 0, 0x4280},
    {"PIC16F877", 14, TPicMemory::Flash, 8192, 256, false, 0x3030, 8 * kMs, 0, 0x4400},
}};

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

std::span<const TPicParams> PicParamsTable() { return kPicParams; }

const TPicParams* FindPicParams(std::string_view name) {
  for (const auto& p : kPicParams)
    if (SameName(p.name, name)) return &p;
  return nullptr;
}

TVirtualPic::TVirtualPic(const TPicParams& params, uint64_t seed)
    : TVirtualChip(params.name, params.imageBytes),
      p_(params),
      seed_(seed),
      needed_(params.imageBytes / 2, 1),
      pulses_(params.imageBytes / 2, 0) {
  if (p_.memory == TPicMemory::Eprom) {
    // Most cells take one to three pulses, some up to the algorithm's limit, and about
    // one word in a thousand has a bit that never programs.
    for (size_t w = 0; w < needed_.size(); ++w) {
      const uint64_t r = Mix(seed_ ^ (w * 0x100000001B3ull));
      const unsigned pick = static_cast<unsigned>(r % 1000);
      if (pick < 700)
        needed_[w] = 1;
      else if (pick < 940)
        needed_[w] = static_cast<uint8_t>(2 + (r >> 20) % 2);
      else if (pick < 999)
        needed_[w] = static_cast<uint8_t>(4 + (r >> 20) % static_cast<unsigned>(p_.pulseLimit - 3));
      else
        needed_[w] = 0;
    }
  }
  Erase();
}

uint16_t TVirtualPic::Word(uint32_t w) const {
  const auto& m = Memory();
  return static_cast<uint16_t>((m[2 * w] | (m[2 * w + 1] << 8)) & CoreMask());
}

void TVirtualPic::SetWord(uint32_t w, uint16_t value) {
  auto& m = Memory();
  value &= CoreMask();
  m[2 * w] = static_cast<uint8_t>(value);
  m[2 * w + 1] = static_cast<uint8_t>(value >> 8);
}

void TVirtualPic::SetEeprom(uint32_t n, uint8_t value) {
  Memory()[kEepromBase + 2 * n] = value;
  Memory()[kEepromBase + 2 * n + 1] = 0;
}

void TVirtualPic::Erase() {
  for (uint32_t w = 0; w < p_.programWords; ++w) SetWord(w, CoreMask());
  for (uint32_t i = 0; i < 4; ++i) SetWord(IdWord() + i, CoreMask());
  SetWord(ConfigWord(), CoreMask());
  for (uint32_t n = 0; n < p_.eepromBytes; ++n) SetEeprom(n, 0xFF);
  if (p_.calibration) {
    // MOVLW k with the oscillator's trim value, as the factory measured it.
    SetWord(CalibrationWord(), static_cast<uint16_t>(0xC00 | (0x40 + Mix(seed_) % 0x80)));
  }
  ClearPulses();
}

bool TVirtualPic::Protected() const {
  return p_.protectMask && (Word(ConfigWord()) & p_.protectMask) != p_.protectMask;
}

void TVirtualPic::Attach(TBench& bench) { bench.TieInput(TLine::In2, TLine::Out4); }

void TVirtualPic::Detach(TBench& bench) { bench.UntieInput(TLine::In2); }

bool TVirtualPic::Busy(uint64_t t) const {
  return pulse_ || (pending_ != TPending::None && t < busyUntil_);
}

void TVirtualPic::Reset(uint64_t t, uint32_t levels) {
  // Vdd came or went. What a cycle in progress had not finished is lost (the base class
  // has already recorded the power cut).
  Settle(t);
  CutShort(t);
  pulse_ = false;
  mclr_ = (levels & Bit(TLine::Out3)) != 0;
  clk_ = (levels & Bit(TLine::Out5)) != 0;
  mode_ = TMode::Run;
  outNow_.reset();
  outBefore_.reset();
  if (Powered() && mclr_) {
    // Vdd switched on with Vpp already applied also enters program/verify mode when the
    // clock and data pins are held low.
    if (clk_ || (levels & Bit(TLine::Out4)))
      Violation(t, "power on at Vpp with clock or data high: program/verify mode not entered");
    else
      Enter(t);
  }
}

void TVirtualPic::Enter(uint64_t t) {
  mode_ = TMode::Program;
  vppRise_ = t;
  pc_ = p_.core == 12 ? 0xFFF : 0;
  phase_ = TPhase::Command;
  clocks_ = 0;
  shift_ = 0;
  frameEnd_ = 0;
  unprotectStep_ = 0;
  outNow_.reset();
  outBefore_.reset();
}

void TVirtualPic::Leave(uint64_t t, const char* why) {
  Settle(t);
  if (pending_ != TPending::None) {
    Violation(t, std::string(why) + " during the erase/write time");
    CutShort(t);
  }
  if (pulse_) {
    Violation(t, std::string(why) + " during a programming pulse");
    pulse_ = false;
  }
  mode_ = TMode::Run;
  outNow_.reset();
  outBefore_.reset();
}

void TVirtualPic::Settle(uint64_t t) {
  if (pending_ != TPending::None && t >= busyUntil_) Commit();
}

void TVirtualPic::Commit() {
  switch (pending_) {
    case TPending::Word:
      SetWord(static_cast<uint32_t>(pendingAt_), pendingValue_);
      break;
    case TPending::EepromByte:
      SetEeprom(static_cast<uint32_t>(pendingAt_), static_cast<uint8_t>(pendingValue_));
      break;
    case TPending::EraseProgram:
      for (uint32_t w = 0; w < p_.programWords; ++w) SetWord(w, CoreMask());
      break;
    case TPending::EraseData:
      for (uint32_t n = 0; n < p_.eepromBytes; ++n) SetEeprom(n, 0xFF);
      break;
    case TPending::Unprotect:
      // The whole part: program memory, data memory and the configuration word.
      for (uint32_t w = 0; w < p_.programWords; ++w) SetWord(w, CoreMask());
      for (uint32_t n = 0; n < p_.eepromBytes; ++n) SetEeprom(n, 0xFF);
      SetWord(ConfigWord(), CoreMask());
      break;
    case TPending::None:
      break;
  }
  pending_ = TPending::None;
}

void TVirtualPic::CutShort(uint64_t t) {
  // The erase half of an erase/write has happened, the write has not: the word is left
  // erased. A bulk erase cut short erases nothing.
  (void)t;
  if (pending_ == TPending::Word)
    SetWord(static_cast<uint32_t>(pendingAt_), CoreMask());
  else if (pending_ == TPending::EepromByte)
    SetEeprom(static_cast<uint32_t>(pendingAt_), 0xFF);
  pending_ = TPending::None;
}

std::optional<bool> TVirtualPic::Output(uint64_t t) {
  if (mode_ != TMode::Program) return std::nullopt;
  return t >= outValidAt_ ? outNow_ : outBefore_;
}

void TVirtualPic::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  const bool mclr = (levels & Bit(TLine::Out3)) != 0;
  const bool clk = (levels & Bit(TLine::Out5)) != 0;
  const bool data = (levels & Bit(TLine::Out4)) != 0;
  Settle(t);
  if (changed & Bit(TLine::Out3)) {
    mclr_ = mclr;
    if (!mclr) {
      if (mode_ == TMode::Program) Leave(t, "MCLR low");
    } else if (clk || data) {
      Violation(t, "Vpp raised with clock or data high: program/verify mode not entered");
    } else {
      Enter(t);
    }
  }
  if (!(changed & Bit(TLine::Out5))) return;
  clk_ = clk;
  if (mode_ != TMode::Program) {
    if (clk) Violation(t, "clock while not in program/verify mode");
    return;
  }
  CheckClock(t, clk, kClock);
  if (clk)
    Rise(t);
  else
    Fall(t, data);
}

void TVirtualPic::Rise(uint64_t t) {
  if (t - vppRise_ < kEntryHoldNs)
    Violation(t, "clock " + std::to_string(t - vppRise_) + " ns after Vpp, less than " +
                     std::to_string(kEntryHoldNs) + " ns");
  if (clocks_ == 0 && frameEnd_ && t - frameEnd_ < kFrameGapNs)
    Violation(t, "next clock " + std::to_string(t - frameEnd_) +
                     " ns after a command or data frame, less than " + std::to_string(kFrameGapNs) +
                     " ns");
  if (phase_ == TPhase::Command && clocks_ == 0) {
    // A new command: an erase/write still running is cut short.
    if (pending_ != TPending::None) {
      Violation(t, "command " + std::to_string(t - busyFrom_) +
                       " ns after Begin Programming, before the erase/write time of " +
                       std::to_string(p_.programNs) + " ns ended");
      CutShort(t);
    }
  }
  ++clocks_;
  if (phase_ == TPhase::DataOut) {
    outBefore_ = outNow_;
    outValidAt_ = t + kOutputValidNs;
    const int bits = p_.core;
    if (clocks_ >= 2 && clocks_ <= 1 + bits)
      outNow_ = ((out_ >> (clocks_ - 2)) & 1) != 0;
    else
      outNow_.reset();  // start and stop bits: the pin is an input
  }
}

void TVirtualPic::Fall(uint64_t t, bool data) {
  if (clocks_ == 0) return;  // a falling edge without its rise (entry with the clock high)
  switch (phase_) {
    case TPhase::Command:
      if (data) shift_ |= 1u << (clocks_ - 1);
      if (clocks_ == 6) {
        const auto cmd = static_cast<uint8_t>(shift_ & 0x3F);
        clocks_ = 0;
        shift_ = 0;
        frameEnd_ = t;
        Execute(t, cmd);
      }
      break;
    case TPhase::DataIn:
      if (data) shift_ |= 1u << (clocks_ - 1);
      if (clocks_ == 16) {
        DataLoaded(static_cast<uint16_t>(shift_));
        phase_ = TPhase::Command;
        clocks_ = 0;
        shift_ = 0;
        frameEnd_ = t;
      }
      break;
    case TPhase::DataOut:
      if (clocks_ == 16) {
        phase_ = TPhase::Command;
        clocks_ = 0;
        outNow_.reset();
        outBefore_.reset();
        frameEnd_ = t;
      }
      break;
  }
}

int64_t TVirtualPic::WordAtCounter() const {
  if (p_.core == 12) {
    if (pc_ == 0xFFF) return 0xFFF;
    if (pc_ < p_.programWords + 4) return pc_;
    return -1;
  }
  if (pc_ < 0x2000) return pc_ % p_.programWords;  // the counter's top bits are not decoded
  return 0x2000 + (pc_ & 7);
}

bool TVirtualPic::Writable(int64_t w) const {
  if (w < 0) return false;
  if (p_.core == 12) return true;
  // Words 0x2004..0x2006 are reserved (and the device ID), never written.
  return w < 0x2000 || (w >= 0x2000 && w <= 0x2003) || w == 0x2007;
}

uint16_t TVirtualPic::ReadAtCounter(bool dataMemory) const {
  if (dataMemory) {
    if (p_.eepromBytes == 0 || Protected()) return 0;
    return Eeprom(pc_ % p_.eepromBytes);
  }
  const int64_t w = WordAtCounter();
  if (w < 0) return 0;
  if (w < 0x2000 && p_.core == 14 && Protected()) return 0;
  return Word(static_cast<uint32_t>(w));
}

void TVirtualPic::Increment() {
  if (p_.core == 12) {
    pc_ = static_cast<uint16_t>((pc_ + 1) & 0xFFF);
  } else if (pc_ >= 0x2000) {
    // Once in configuration memory the counter stays there until the next entry.
    pc_ = static_cast<uint16_t>(0x2000 | ((pc_ + 1) & 0x1FFF));
  } else {
    pc_ = static_cast<uint16_t>((pc_ + 1) & 0x1FFF);
  }
}

void TVirtualPic::EndPulse(uint64_t t) {
  pulse_ = false;
  const uint64_t width = t - pulseFrom_;
  if (width < p_.programNs) {
    Violation(t, "programming pulse of " + std::to_string(width) + " ns, less than " +
                     std::to_string(p_.programNs) + " ns");
    return;
  }
  if (!Writable(pulseAt_)) return;
  const auto w = static_cast<uint32_t>(pulseAt_);
  if (pulses_[w] < UINT16_MAX) ++pulses_[w];
  if (needed_[w] == 0) {
    // A weak cell: one bit (chosen by the seed) never leaves 1.
    const uint16_t stuck = static_cast<uint16_t>(1u << (Mix(seed_ + w) % p_.core));
    SetWord(w, Word(w) & (pulseValue_ | stuck));
  } else if (pulses_[w] >= needed_[w]) {
    SetWord(w, Word(w) & pulseValue_);  // EPROM bits only go from 1 to 0
  }
}

void TVirtualPic::Execute(uint64_t t, uint8_t command) {
  ++commands_;
  const bool flash = p_.memory == TPicMemory::Flash;
  if (pulse_ && command != 0x0E) {
    Violation(t, "programming pulse not ended by End Programming");
    pulse_ = false;
  }
  // The code-protection disable: Load Configuration, seven increments to 0x2007,
  // commands 1 and 7, Begin Programming, commands 1 and 7.
  const int step = unprotectStep_;
  unprotectStep_ = 0;
  switch (command) {
    case 0x00:  // Load Configuration
      if (p_.core == 12) return;
      pc_ = 0x2000;
      latchData_ = false;
      phase_ = TPhase::DataIn;
      return;
    case 0x02:  // Load Data for program memory
      latchData_ = false;
      phase_ = TPhase::DataIn;
      return;
    case 0x03:  // Load Data for data memory
      if (!flash) return;
      latchData_ = true;
      phase_ = TPhase::DataIn;
      return;
    case 0x04:  // Read Data from program memory
    case 0x05:  // Read Data from data memory
      if (command == 0x05 && !flash) return;
      out_ = ReadAtCounter(command == 0x05);
      outNow_.reset();
      outBefore_.reset();
      phase_ = TPhase::DataOut;
      return;
    case 0x06:
      Increment();
      return;
    case 0x01:
      if (flash && pc_ == 0x2007 && (step == 0 || step == 3)) unprotectStep_ = step + 1;
      return;
    case 0x07:
      if (flash && (step == 1 || step == 4)) unprotectStep_ = step + 1;
      return;
    case 0x08:  // Begin Programming (flash: erase and write)
      if (!flash) {
        pulse_ = true;
        pulseFrom_ = t;
        pulseAt_ = WordAtCounter();
        pulseValue_ = static_cast<uint16_t>(latch_ & CoreMask());
        return;
      }
      busyFrom_ = t;
      busyUntil_ = t + p_.programNs;
      if (step == 2) {
        pending_ = TPending::Unprotect;
        unprotectStep_ = 3;
      } else if (latchData_) {
        if (p_.eepromBytes == 0 || Protected()) return;
        pending_ = TPending::EepromByte;
        pendingAt_ = pc_ % p_.eepromBytes;
        pendingValue_ = static_cast<uint16_t>(latch_ & 0xFF);
      } else {
        const int64_t w = WordAtCounter();
        if (!Writable(w) || (w < 0x2000 && Protected())) return;
        pending_ = TPending::Word;
        pendingAt_ = w;
        pendingValue_ = static_cast<uint16_t>(latch_ & CoreMask());
      }
      return;
    case 0x09:  // Bulk Erase program memory
    case 0x0B:  // Bulk Erase data memory
      if (!flash) return;
      pending_ = command == 0x09 ? TPending::EraseProgram : TPending::EraseData;
      busyFrom_ = t;
      busyUntil_ = t + p_.programNs;
      return;
    case 0x0E:  // End Programming
      if (!flash && pulse_) EndPulse(t);
      return;
    default:
      return;  // not a command of these parts
  }
}

void TVirtualPic::DataLoaded(uint16_t frame) {
  // Start bit, data LSB first, stop bit: the data are bits 1..core of the frame.
  latch_ = static_cast<uint16_t>((frame >> 1) & (latchData_ ? 0xFF : CoreMask()));
}

}  // namespace sim
