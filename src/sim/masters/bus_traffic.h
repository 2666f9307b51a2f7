// Bus traffic as a logic analyser on the adapter's inputs sees it: a master and a memory
// on the same wires, played as one waveform. The memory side follows the part's
// datasheet (a 24C02's page write with its 8-byte page wrap and write cycle, its random
// and sequential reads; a 93Cxx's write-enable latch, dummy zero before read data and
// ready/busy on DO), so a decoder fault shows up against what was played.
//
//   I2C:        SCL on In1, SDA on In2 (open-drain: the master's and the memory's drive
//               combined).
//   Microwire:  CLK on In1, DI on In2, DO on In3, CS on In4 (high selects).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sources.h"

namespace sim {

// One item of the traffic as a decode list names it: "Addr", "Write", "Read" (I2C
// bytes) or the Microwire instructions "Read", "Write", "Erase", "Write Enable",
// "Write Disable" with their address and data.
struct TBusItem {
  std::string kind;
  uint32_t address = 0;
  uint32_t data = 0;
  bool operator==(const TBusItem&) const = default;
};

class TI2CTraffic {
 public:
  // `bitNs` is one SCL period; the traffic starts at `startAt` with the bus idle.
  explicit TI2CTraffic(uint64_t bitNs = 10000, uint64_t startAt = 0);

  // Start, control 0xA0, the word address, the bytes, stop; then the memory's write
  // cycle (5 ms) passes.
  TI2CTraffic& PageWrite(uint8_t address, const std::vector<uint8_t>& bytes);
  // Start, 0xA0, the address, repeated start, 0xA1, `count` bytes read (the master
  // acknowledges all but the last), stop.
  TI2CTraffic& RandomRead(uint8_t address, int count);
  TI2CTraffic& Idle(uint64_t ns);

  std::shared_ptr<TWaveformSource> Source() const { return wave_; }
  uint64_t EndTime() const { return t_; }
  // Every byte on the bus in order: the control and address bytes ("Addr" for a control
  // byte, "Write" for address and data bytes written, "Read" for bytes read).
  const std::vector<TBusItem>& Items() const { return items_; }
  const std::vector<uint8_t>& Memory() const { return memory_; }

 private:
  void Sda(bool high);
  void Start();
  void Stop();
  // Eight bits from the master, then the memory's acknowledge; true when acknowledged.
  void SendByte(uint8_t byte, const char* kind);
  uint8_t ReadByte(bool ack);

  std::shared_ptr<TWaveformSource> wave_ = std::make_shared<TWaveformSource>();
  uint64_t bit_;
  uint64_t t_;
  bool sda_ = true;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(256, 0xFF);
  uint8_t counter_ = 0;  // the memory's address counter
  std::vector<TBusItem> items_;
};

class TMicrowireTraffic {
 public:
  // `addrBits` and `width` (8 or 16) are the memory's address field and cell size;
  // `clockNs` one CLK period.
  TMicrowireTraffic(int addrBits, int width, uint64_t clockNs = 10000, uint64_t startAt = 0);

  TMicrowireTraffic& Ewen();
  TMicrowireTraffic& Ewds();
  // With the write-enable latch set the cell takes the value after the write cycle
  // (DO low while busy, then high); without it the memory ignores the instruction.
  TMicrowireTraffic& Write(uint32_t address, uint32_t data);
  TMicrowireTraffic& Erase(uint32_t address);
  TMicrowireTraffic& Read(uint32_t address);
  TMicrowireTraffic& Idle(uint64_t ns);

  std::shared_ptr<TWaveformSource> Source() const { return wave_; }
  uint64_t EndTime() const { return t_; }
  const std::vector<TBusItem>& Items() const { return items_; }
  const std::vector<uint32_t>& Memory() const { return memory_; }

 private:
  void Clock(bool di);
  void Command(uint32_t opcode, uint32_t address);
  void Deselect();
  void Busy();

  std::shared_ptr<TWaveformSource> wave_ = std::make_shared<TWaveformSource>();
  int addrBits_, width_;
  uint64_t clk_;
  uint64_t t_;
  bool writeEnabled_ = false;
  std::vector<uint32_t> memory_;
  std::vector<TBusItem> items_;
};

// A clock of `hz` with `duty` percent high on one input, for `periods` periods after one
// low phase.
std::shared_ptr<TWaveformSource> MakeClockSource(TLine input, double hz, double duty,
                                                 uint64_t periods, uint64_t startAt,
                                                 uint64_t& endTime);

// A recorded waveform played back: level bytes (In1 in bit 7 .. In4 in bit 4) from the
// given times on.
struct TLevelStep {
  uint64_t t;
  uint8_t level;
};
std::shared_ptr<TWaveformSource> MakePlaybackSource(const std::vector<TLevelStep>& steps,
                                                    uint64_t startAt);

}  // namespace sim
