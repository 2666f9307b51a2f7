// Virtual parts of the small clocked-serial EEPROM families: SDE2506, 77005/77007,
// CXK1011/1012/1013, TC89101P/TC89102P and M6M80011/21/41, each on the adapter lines its
// socket wiring gives it. Where no datasheet could be had, a model takes the command set
// the parts are known to answer and keeps its state rules minimal; each class says which
// rules it assumes. Every part records a clock phase shorter than it needs, a command
// while a write cycle runs, a programming phase cut short and a command it does not know.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "sim/chips/virtual_chip.h"

namespace sim {

// An output that takes its new level some time after the clock edge that asked for it
// (the part's access time), so a master that samples too early reads the old level.
class TDelayedOutput {
 public:
  void Set(uint64_t t, std::optional<bool> level, uint64_t delayNs) {
    prev_ = Get(t);
    cur_ = level;
    at_ = t + delayNs;
  }
  void Release() { prev_ = cur_ = std::nullopt; }
  std::optional<bool> Get(uint64_t t) const { return t >= at_ ? cur_ : prev_; }

 private:
  std::optional<bool> prev_, cur_;
  uint64_t at_ = 0;
};

// Datasheet-like figures of one part.
struct TSmallSerialParams {
  const char* name;
  uint32_t size;          // bytes
  uint64_t writeCycleNs;  // the self-timed write (or the programming phase of the SDE2506)
};

enum class TSmallFamily { Sde2506, F77007, Cxk, Tc89, M6m800 };

// SDE2506, 128 x 8. Command entry while Out3 is high: bits on the rising edges of Out5
// (Out4), least significant first. When Out3 falls, 8 bits with bit 7 clear are a read of
// the address in bits 0-6, 16 bits with bit 15 set a programming command (data in bits
// 0-7, address in bits 8-14). After the fall the first clock pulse starts the phase: a
// read shifts the byte out least significant first, one bit after each falling edge of
// the clock, on the open-drain data pin (In2, wired with Out4); a programming command
// runs its programming phase from the second rising edge for as long as the clock stays
// high, erasing the cell (to 0xFF) when the data line is high at that edge and writing
// it (clearing the bits that are 0) when it is low. A phase shorter than the programming
// time changes nothing.
class TSde2506 final : public TVirtualChip {
 public:
  explicit TSde2506(const TSmallSerialParams& p);

 protected:
  TLine DataLine() const override { return TLine::In2; }
  std::optional<bool> Output(uint64_t t) override;
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t) const override { return programming_; }
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;
  void Attach(TBench& bench) override;
  void Detach(TBench& bench) override;

 private:
  enum class TPhase { Idle, Command, Read, Program };
  void EndProgramming(uint64_t t);

  TSmallSerialParams p_;
  TPhase phase_ = TPhase::Idle;
  uint32_t shift_ = 0;
  int count_ = 0;
  int clocks_ = 0;
  uint8_t address_ = 0;
  uint8_t data_ = 0;
  int outIndex_ = 0;
  bool programming_ = false;
  bool erase_ = false;
  uint64_t programStart_ = 0;
  TDelayedOutput out_;
};

// What the 77005/77007, CXK101x, TC891xx and M6M800xx share: data in on Out4 and out on
// In3 on the rising edges of Out5, an answer that follows its clock edge late, and a write
// cycle that keeps the part busy.
class TClockedInOutChip : public TVirtualChip {
 public:
  explicit TClockedInOutChip(const TSmallSerialParams& p) : TVirtualChip(p.name, p.size), p_(p) {}

 protected:
  TLine DataLine() const override { return TLine::In3; }
  std::optional<bool> Output(uint64_t t) override { return out_.Get(t); }
  bool Busy(uint64_t t) const override { return t < busyUntil_; }

  TSmallSerialParams p_;
  uint32_t shift_ = 0;
  int count_ = 0;
  uint64_t busyUntil_ = 0;
  int outLeft_ = 0;
  TDelayedOutput out_;
};

// 77005/77007, 16 x 16 bits, selected while Out3 is high; Out4 in and In3 out on the
// rising edges of Out5, most significant bit first. Zeros before the first 1 are ignored
// (the start bit); then 8 bits: 11aaaaaa read the word (16 bits out, one per rising edge,
// valid 1 us after it), 00aaaaaa write it (16 bits follow), 0111xxxx enable writing,
// 0100xxxx erase all words. Write and erase run for the part's write time from their last
// bit, only while writing is enabled, and leave writing disabled, so the erase the
// programmer sends before each enable does nothing.
class TF77007Chip final : public TClockedInOutChip {
 public:
  explicit TF77007Chip(const TSmallSerialParams& p);

 protected:
  void Reset(uint64_t t, uint32_t levels) override;
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;

 private:
  enum class TPhase { Deselected, WaitStart, Command, WriteData, ReadData, Done };
  TPhase phase_ = TPhase::Deselected;
  uint32_t word_ = 0;
  bool enabled_ = false;
  uint16_t outWord_ = 0;
};

// CXK1011/1012/1013 (64, 128, 256 x 8), selected while Out3 is low; Out4 in and In3 out
// on the rising edges of Out5, most significant bit first. A command is 8 address bits
// and 4 bits: 1010 reads (12 bits out, one per rising edge, valid 1 us after it: four
// leading bits, 0101 in this model, then the byte), 0010 writes the low 8 of the 12 bits
// that follow, running the write time from the last of them. Address bits above the
// part's size are ignored.
class TCxkChip final : public TClockedInOutChip {
 public:
  explicit TCxkChip(const TSmallSerialParams& p);
  static constexpr uint8_t kLeadingBits = 0x5;

 protected:
  void Reset(uint64_t t, uint32_t levels) override;
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;

 private:
  enum class TPhase { Deselected, Command, WriteData, ReadData, Done };
  TPhase phase_ = TPhase::Deselected;
  uint32_t address_ = 0;
  uint16_t outBits_ = 0;
};

// TC89101P/TC89102P (128, 256 bytes), organised as bytes while Out2 is low and as 16-bit
// words while it is high; selected while Out3 is low; Out4 in and In3 out on the rising
// edges of Out5, least significant bit first. A command is an 8-bit address and an 8-bit
// instruction: 0x01 read (8 or 16 bits out, one per rising edge, valid 1 us after it),
// 0x06 write (8 or 16 bits follow), 0x09 enable writing, 0x0B disable writing, 0x0C
// erase all. Write and erase all need writing enabled, which stays until disabled or
// power-off, and run for the write time from their last bit. Words sit high byte first.
class TTc89Chip final : public TClockedInOutChip {
 public:
  explicit TTc89Chip(const TSmallSerialParams& p);

 protected:
  void Reset(uint64_t t, uint32_t levels) override;
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;

 private:
  enum class TPhase { Deselected, Command, WriteData, ReadData, Done };
  TPhase phase_ = TPhase::Deselected;
  int width_ = 8;
  uint32_t address_ = 0;
  bool enabled_ = false;
  uint16_t outBits_ = 0;
};

// M6M80011/21/41 (64, 128, 256 x 16), selected while Out2 and Out3 are both low; Out4 in
// and In3 out on the rising edges of Out5, least significant bit first. An 8-bit
// instruction and an 8-bit address: 0x15 read (16 bits out, one per rising edge, valid
// 1 us after it), 0x25 write (16 bits follow), 0xC5 enable writing, 0x05 disable it.
// Writing stays enabled until disabled or power-off; a write runs for the write time
// from its last bit. Words sit high byte first.
class TM6m800Chip final : public TClockedInOutChip {
 public:
  explicit TM6m800Chip(const TSmallSerialParams& p);

 protected:
  void Reset(uint64_t t, uint32_t levels) override;
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;

 private:
  enum class TPhase { Deselected, Command, WriteData, ReadData, Done };
  TPhase phase_ = TPhase::Deselected;
  uint8_t instruction_ = 0;
  uint32_t address_ = 0;
  bool enabled_ = false;
  uint16_t outBits_ = 0;
};

struct TSmallSerialPart {
  TSmallSerialParams params;
  TSmallFamily family;
};
std::span<const TSmallSerialPart> SmallSerialParts();
// A fresh part by name, case-insensitively: the part number ("CXK1013", "77007") or a
// catalogue name of its rows ("77007 not tested", "TC89102P x16"); nullptr when none.
std::shared_ptr<TVirtualChip> MakeSmallSerialChip(std::string_view name);

}  // namespace sim
