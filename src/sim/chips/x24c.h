// Virtual X24C44/X24C30 (a RAM array in front of non-volatile cells) and X24C00 (an I2C
// subset without device address and without acknowledge). Memory() is the non-volatile
// array in both: what a programmer stores, and what survives power-off.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/chips/clocked_serial_eeprom.h"
#include "sim/chips/virtual_chip.h"

namespace sim {

// X24C44 (16 x 16) and X24C30 (8 x 8) on CE = Out3 (high selects), SK = Out5, DI = Out4,
// DO = In3. Instruction bits are taken on the rising edges of SK: the first 1 after CE
// rises is the start bit, then four address bits (lowest first in this model: the order
// within the field is not settled by the datasheet text at hand), then the opcode most
// significant first: 11x READ, 011 WRITE (the data bits follow, lowest first, into the
// RAM), 100 WREN, 000 WRDS, 101 RECALL (RAM := cells), 001 STORE (cells := RAM, for the
// store time), 010 SLEEP (ignored). A read sends D0 on the falling edge of the eighth SK
// clock and each following bit on a rising edge, lowest first. WRITE needs the write
// enable latch; STORE needs it and a RECALL since power-up, and resets it. Reads come
// from the RAM. Power-up resets the latches and recalls the cells into the RAM (without
// counting as a RECALL); what was written to the RAM and not stored is lost.
class TX24c44Chip final : public TVirtualChip {
 public:
  TX24c44Chip(const char* name, uint32_t size, int width);
  const std::vector<uint8_t>& Ram() const { return ram_; }

 protected:
  TLine DataLine() const override { return TLine::In3; }
  std::optional<bool> Output(uint64_t t) override { return out_.Get(t); }
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t t) const override { return t < busyUntil_; }
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;

 private:
  enum class TPhase { Deselected, WaitStart, Instruction, WriteData, ReadData, Done };
  void Execute(uint64_t t, int op);
  void Shift(uint64_t t);  // the next data bit out, or release after the last
  uint16_t RamCell(uint32_t a) const;

  int width_;
  std::vector<uint8_t> ram_;
  TPhase phase_ = TPhase::Deselected;
  uint32_t shift_ = 0;
  int count_ = 0;
  uint32_t address_ = 0;
  bool wel_ = false;
  bool recalled_ = false;  // a RECALL since power-up
  uint64_t busyUntil_ = 0;
  uint16_t outBits_ = 0;
  int outLeft_ = 0;
  int readStage_ = 0;  // READ: 0 before the eighth clock, 1 in it, 2 shifting out
  TDelayedOutput out_;
};

// X24C00, 16 x 8, on SCL = Out5 and SDA = Out4 (read back on In2, open drain). After a
// start condition one byte, most significant bit first: 10aaaa00 reads the byte at a
// (eight bits out, each after a falling SCL edge from the end of the command byte on,
// then the line is released), 01aaaa00 writes the byte that follows; the write cycle
// starts at the stop condition. Nothing is acknowledged.
class TX24c00Chip final : public TVirtualChip {
 public:
  TX24c00Chip();

 protected:
  TLine DataLine() const override { return TLine::In2; }
  std::optional<bool> Output(uint64_t t) override;
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t t) const override { return t < busyUntil_; }
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;
  void Attach(TBench& bench) override;
  void Detach(TBench& bench) override;

 private:
  enum class TPhase { Idle, Command, WriteData, ReadData, Done };
  TPhase phase_ = TPhase::Idle;
  uint8_t shift_ = 0;
  int count_ = 0;
  uint8_t address_ = 0;
  bool pending_ = false;  // a whole data byte arrived: written at the stop
  uint8_t data_ = 0;
  uint64_t busyUntil_ = 0;
  int outLeft_ = 0;
  TDelayedOutput out_;
};

// "X24C44", "X24C30", "X24C00" (case-insensitive), or nullptr.
std::shared_ptr<TVirtualChip> MakeX24Chip(std::string_view name);

}  // namespace sim
