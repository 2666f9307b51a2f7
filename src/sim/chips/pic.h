// A virtual PIC microcontroller in program/verify mode on the adapter's PIC wiring:
// MCLR/Vpp on Out3 (high = programming voltage), the clock (RB6) on Out5, the data pin
// (RB7) written through Out4 and read back on In2 (the part pulls it low against the
// adapter's drive when it sends a 0).
//
// The serial programming interface as the parts' programming documents describe it:
// program/verify mode is entered by raising MCLR to Vpp while clock and data are low (or
// by switching Vdd on with Vpp already there); a command is 6 bits, LSB first, taken on
// the falling clock edges; a data frame is 16 clocks: a start bit, the data LSB first, the
// rest up to a stop bit. The part drives read data from the rising edge of the second
// clock up to the last data bit. The address counter starts at 0 (14-bit core) or at the
// configuration word 0xFFF (12-bit core, whose first increment wraps to word 0).
//
// Memory is kept in the usual PIC hex image layout: device word w at bytes 2w (low) and
// 2w+1 (high), data EEPROM byte n at 0x4200 + 2n (high byte 0). Memory() is that image:
// it is what a read of the whole part puts into the program's buffer, and what an image
// file for the socket holds.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sim/chips/virtual_chip.h"

namespace sim {

enum class TPicMemory { Flash, Eprom };

// Values from the programming documents of one part.
struct TPicParams {
  const char* name;
  int core;               // 12 or 14 bits per program word
  TPicMemory memory;      // flash (erase and write per word) or EPROM (bits only 1 -> 0)
  uint32_t programWords;  // including the calibration word of the 12-bit parts
  uint32_t eepromBytes;   // data EEPROM reachable through the programming interface
  bool calibration;       // the factory writes an oscillator calibration word last
  uint16_t protectMask;   // configuration bits that protect the code while any is 0
  uint64_t programNs;     // flash: erase/write time; EPROM: shortest programming pulse
  int pulseLimit;         // EPROM: the most pulses a good word may need
  uint32_t imageBytes;    // size of the hex image
};

std::span<const TPicParams> PicParamsTable();
const TPicParams* FindPicParams(std::string_view name);  // case-insensitive, or nullptr

class TVirtualPic final : public TVirtualChip {
 public:
  // Interface timing every part here shares.
  static constexpr TClockLimits kClock{100, 100};  // clock high and low times
  static constexpr uint64_t kEntryHoldNs = 5000;   // Vpp up to the first clock edge
  static constexpr uint64_t kFrameGapNs = 1000;    // between a command and what follows
  static constexpr uint64_t kOutputValidNs = 80;   // rising clock to read data valid

  // `seed` draws how many pulses each EPROM word needs and the factory calibration.
  explicit TVirtualPic(const TPicParams& params, uint64_t seed = 1);
  const TPicParams& Params() const { return p_; }

  // ---- the memory, by device address ----
  uint16_t CoreMask() const { return static_cast<uint16_t>((1u << p_.core) - 1); }
  // Image word index of the configuration word, the first ID word and the calibration.
  uint32_t ConfigWord() const { return p_.core == 12 ? 0xFFF : 0x2007; }
  uint32_t IdWord() const { return p_.core == 12 ? p_.programWords : 0x2000; }
  uint32_t CalibrationWord() const { return p_.programWords - 1; }
  uint16_t Word(uint32_t w) const;
  void SetWord(uint32_t w, uint16_t value);
  uint8_t Eeprom(uint32_t n) const { return Memory()[kEepromBase + 2 * n]; }
  void SetEeprom(uint32_t n, uint8_t value);
  // As the part leaves the factory: flash erased; EPROM unprogrammed with the
  // calibration word in place, every pulse count cleared.
  void Erase();
  bool Protected() const;

  // ---- EPROM programming pulses ----
  // Pulses a word has taken, and how many it needs before it holds its value (0: it
  // never will: one of its bits stays 1).
  int Pulses(uint32_t w) const { return pulses_[w]; }
  int PulsesNeeded(uint32_t w) const { return needed_[w]; }
  void SetPulsesNeeded(uint32_t w, int n) { needed_[w] = static_cast<uint8_t>(n); }
  void ClearPulses() { std::fill(pulses_.begin(), pulses_.end(), 0); }

  // ---- interface state ----
  bool InProgramMode() const { return mode_ == TMode::Program; }
  uint16_t AddressCounter() const { return pc_; }
  uint64_t Commands() const { return commands_; }

  static constexpr uint32_t kEepromBase = 0x4200;

 protected:
  TLine DataLine() const override { return TLine::In2; }
  std::optional<bool> Output(uint64_t t) override;
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t t) const override;
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;
  void Attach(TBench& bench) override;
  void Detach(TBench& bench) override;

 private:
  enum class TMode { Run, Program };
  enum class TPhase { Command, DataIn, DataOut };
  enum class TPending { None, Word, EepromByte, EraseProgram, EraseData, Unprotect };

  void Enter(uint64_t t);
  void Leave(uint64_t t, const char* why);
  void Settle(uint64_t t);
  void Commit();
  void CutShort(uint64_t t);
  void Rise(uint64_t t);
  void Fall(uint64_t t, bool data);
  void Execute(uint64_t t, uint8_t command);
  void DataLoaded(uint16_t frame);
  void Increment();
  // Image word index the counter points at for program, ID and configuration access;
  // -1 where nothing is implemented.
  int64_t WordAtCounter() const;
  bool Writable(int64_t w) const;
  uint16_t ReadAtCounter(bool dataMemory) const;
  void EndPulse(uint64_t t);

  TPicParams p_;
  uint64_t seed_;
  std::vector<uint8_t> needed_;
  std::vector<uint16_t> pulses_;

  TMode mode_ = TMode::Run;
  bool mclr_ = false, clk_ = false;
  uint64_t vppRise_ = 0;
  uint16_t pc_ = 0;
  TPhase phase_ = TPhase::Command;
  int clocks_ = 0;  // clocks of the current command or frame
  uint32_t shift_ = 0;
  uint8_t command_ = 0;
  uint64_t frameEnd_ = 0;  // falling edge that ended the last command or frame
  uint64_t commands_ = 0;
  uint16_t latch_ = 0;
  bool latchData_ = false;  // the last load was for data memory
  // Read data being sent.
  uint16_t out_ = 0;
  std::optional<bool> outNow_, outBefore_;
  uint64_t outValidAt_ = 0;
  // A flash erase/write running.
  TPending pending_ = TPending::None;
  int64_t pendingAt_ = -1;
  uint16_t pendingValue_ = 0;
  uint64_t busyUntil_ = 0;
  uint64_t busyFrom_ = 0;
  // An EPROM programming pulse running.
  bool pulse_ = false;
  uint64_t pulseFrom_ = 0;
  int64_t pulseAt_ = -1;
  uint16_t pulseValue_ = 0;
  // The code-protection disable sequence: steps seen so far.
  int unprotectStep_ = 0;
};

}  // namespace sim
