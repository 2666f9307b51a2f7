#include "sim/chips/hcs_encoder.h"

#include <algorithm>
#include <string>

#include "sim/bench.h"

namespace sim {

THcsEncoder::THcsEncoder(const THcsTiming& timing)
    : TVirtualChip("HCS200", 2 * kWords), tm_(timing) {
  std::fill(Memory().begin(), Memory().end(), 0x00);
}

uint16_t THcsEncoder::Word(int w) const {
  const auto& m = Memory();
  return static_cast<uint16_t>(m[2 * w] | (m[2 * w + 1] << 8));
}

void THcsEncoder::Attach(TBench& bench) { bench.TieInput(TLine::In2, TLine::Out2); }
void THcsEncoder::Detach(TBench& bench) { bench.UntieInput(TLine::In2); }

void THcsEncoder::Reset(uint64_t t, uint32_t levels) {
  mode_ = TMode::Idle;
  clk_ = (levels & Bit(TLine::Out4)) != 0;
  data_ = (levels & Bit(TLine::Out2)) != 0;
  since_ = t;
  busyUntil_ = 0;
  word_ = bit_ = 0;
  shift_ = 0;
  lost_ = false;
}

std::optional<bool> THcsEncoder::Output(uint64_t t) {
  if (mode_ != TMode::Verify || t < busyUntil_) return std::nullopt;
  const bool one = ((Word(word_) >> bit_) & 1) != 0;
  return one ? std::nullopt : std::optional<bool>(false);
}

void THcsEncoder::Pins(uint64_t t, uint32_t levels, uint32_t changed) {
  // The data pin first: the programmer changes one line per write, and when both appear
  // in one write the data pin's level is the one the clock edge sees.
  if (changed & Bit(TLine::Out2)) DataEdge(t, (levels & Bit(TLine::Out2)) != 0);
  if (changed & Bit(TLine::Out4)) ClockEdge(t, (levels & Bit(TLine::Out4)) != 0);
}

void THcsEncoder::DataEdge(uint64_t t, bool level) {
  data_ = level;
  switch (mode_) {
    case TMode::EntryClockHigh:
      if (!level) break;
      if (t - since_ < tm_.tPS)
        Violation(t, "program mode set-up: clock high " + std::to_string(t - since_) +
                         " ns before the data pin rose, less than " + std::to_string(tm_.tPS));
      mode_ = TMode::EntryDataHigh;
      since_ = t;
      break;
    case TMode::EntryDataHigh:
      if (level) break;
      if (t - since_ < tm_.tPH1)
        Violation(t, "program mode hold: data pin high " + std::to_string(t - since_) +
                         " ns, less than " + std::to_string(tm_.tPH1));
      mode_ = TMode::EntryDataLow;
      since_ = t;
      break;
    case TMode::EntryDataLow:
      Violation(t, "data pin changed before the clock fell to enter program mode");
      mode_ = TMode::Idle;
      break;
    case TMode::Program:
      if (clk_) Violation(t, "data pin changed while the clock was high");
      break;
    case TMode::Idle:
    case TMode::Verify:
      break;  // the pin is free (the programmer releases it to read back)
  }
}

void THcsEncoder::ClockEdge(uint64_t t, bool rising) {
  clk_ = rising;
  if (mode_ == TMode::Program || mode_ == TMode::Verify) CheckClock(t, rising, tm_.clock);
  switch (mode_) {
    case TMode::Idle:
      if (rising && !data_) {
        mode_ = TMode::EntryClockHigh;
        since_ = t;
      }
      break;
    case TMode::EntryClockHigh:
      mode_ = TMode::Idle;  // the clock fell without the data pin's pulse: no entry
      break;
    case TMode::EntryDataHigh:
      Violation(t, "clock fell while the data pin was high: program mode not entered");
      mode_ = TMode::Idle;
      break;
    case TMode::EntryDataLow:
      if (t - since_ < tm_.tPH2)
        Violation(t, "program mode hold: data pin low " + std::to_string(t - since_) +
                         " ns before the clock fell, less than " + std::to_string(tm_.tPH2));
      mode_ = TMode::Program;
      std::fill(Memory().begin(), Memory().end(), 0x00);  // bulk erase
      busyUntil_ = t + tm_.tPBW;
      word_ = bit_ = 0;
      shift_ = 0;
      lost_ = false;
      break;
    case TMode::Program:
      if (t < busyUntil_) {
        Violation(t, "clock edge " + std::to_string(busyUntil_ - t) +
                         " ns before the erase or write cycle ended: the word is lost");
        lost_ = true;
      }
      if (rising) break;
      shift_ = static_cast<uint16_t>(shift_ | ((data_ ? 1u : 0u) << bit_));
      if (++bit_ == 16) StoreWord(t);
      break;
    case TMode::Verify:
      if (t < busyUntil_) {
        Violation(t, "clock edge before the last write cycle ended");
        break;
      }
      if (!rising) break;
      if (++bit_ == 16) {
        bit_ = 0;
        if (++word_ == kWords) {
          mode_ = TMode::Idle;
          word_ = 0;
        }
      }
      break;
  }
}

void THcsEncoder::StoreWord(uint64_t t) {
  if (!lost_) {
    Memory()[2 * word_] = static_cast<uint8_t>(shift_);
    Memory()[2 * word_ + 1] = static_cast<uint8_t>(shift_ >> 8);
  }
  busyUntil_ = t + tm_.tWC;
  bit_ = 0;
  shift_ = 0;
  lost_ = false;
  if (++word_ == kWords) {
    mode_ = TMode::Verify;  // the first bit goes out when the last write is done
    word_ = 0;
  }
}

}  // namespace sim
