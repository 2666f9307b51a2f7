// A virtual HCS200-type rolling-code encoder on the adapter's programming wiring: the
// programming clock (S2) on Out4, the data pin (PWM) on Out2 with its read-back on In2
// (wired-AND: the encoder pulls the line low to send a 0), the supply on the power line.
//
// Behaviour, from the encoder's programming description:
// - Program mode is entered from the powered, idle state by the clock held high for at
//   least tPS, the data pin then high for at least tPH1, low again for at least tPH2
//   while the clock stays high, and the clock falling. The falling clock starts a bulk
//   erase (all 192 bits to 0) that lasts tPBW; the first data clock must wait for it.
// - Then 12 words of 16 bits, least significant bit first. The data pin is taken on the
//   falling clock edge and must not change while the clock is high. After the 16th bit
//   the word is written in tWC; clock edges during that time are a violation and the
//   word being clocked in is lost (it stays erased).
// - After the last word's write the encoder sends the 12 words back on the data pin, the
//   same order and bit order: the first bit is on the pin when the write ends, each
//   rising clock edge puts the next one there. After 192 bits it is idle again.
// - Power off ends any mode; the 192 bits are kept.
// Anything else (a clock phase shorter than tCLK, a sequence step cut short, a clock while
// idle) is recorded as a violation, so a test fails on it.
//
// Memory() holds the twelve words in the programmer's buffer layout: word w at bytes 2w
// (low) and 2w + 1 (high).
#pragma once

#include <cstdint>
#include <optional>

#include "sim/chips/virtual_chip.h"

namespace sim {

struct THcsTiming {
  uint64_t tPS = 3'500'000;   // clock high before the data pin rises
  uint64_t tPH1 = 3'500'000;  // data pin high
  uint64_t tPH2 = 50'000;     // data pin low before the clock falls
  uint64_t tPBW = 3'500'000;  // bulk erase after the clock falls
  uint64_t tWC = 36'000'000;  // write of one word
  TClockLimits clock{50'000, 50'000};
};

class THcsEncoder final : public TVirtualChip {
 public:
  static constexpr int kWords = 12;
  explicit THcsEncoder(const THcsTiming& timing = {});

  uint16_t Word(int w) const;
  enum class TMode { Idle, EntryClockHigh, EntryDataHigh, EntryDataLow, Program, Verify };
  TMode Mode() const { return mode_; }

 protected:
  TLine DataLine() const override { return TLine::In2; }
  std::optional<bool> Output(uint64_t t) override;
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t t) const override { return t < busyUntil_; }
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;
  void Attach(TBench& bench) override;
  void Detach(TBench& bench) override;

 private:
  void ClockEdge(uint64_t t, bool rising);
  void DataEdge(uint64_t t, bool level);
  void StoreWord(uint64_t t);

  THcsTiming tm_;
  TMode mode_ = TMode::Idle;
  bool clk_ = false, data_ = false;
  uint64_t since_ = 0;      // time of the last step of the entry sequence
  uint64_t busyUntil_ = 0;  // erase or word write running until then
  int word_ = 0, bit_ = 0;
  uint16_t shift_ = 0;
  bool lost_ = false;  // the word being clocked in started during a write
};

}  // namespace sim
