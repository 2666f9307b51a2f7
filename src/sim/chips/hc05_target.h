// A virtual MC68HC05B-series microcontroller on the adapter's serial lines: the PC's TXD
// goes to its SCI receiver, its SCI transmitter to the PC's RXD, RTS drives its reset and
// the adapter's supply powers it. It runs the code it is given on a 68HC05 core at a
// 2 MHz bus clock (4 MHz crystal), in the bench's virtual time.
//
// From the family's technical data:
// - Memory map: registers 0x00-0x1F, RAM 0x50-0xFF (the stack at its top), the 256-byte
//   EEPROM at 0x100-0x1FF where the part has one, ROM/EPROM for the rest of the part's map
//   (a fixed pseudo-random image here, RomByte()).
// - SCI: BAUD 0x0D (prescaler bits 7-6: /1 /3 /4 /13; transmit rate bits 5-3 and receive
//   rate bits 2-0: /2^n; baud = crystal / (32 * prescaler * 2^n)), SCCR1 0x0E, SCCR2 0x0F
//   (TE bit 3, RE bit 2), SCSR 0x10 (TDRE 7, TC 6, RDRF 5, OR 3, FE 1), SCDR 0x11. A byte
//   sent at a rate the receiver is not set to is sampled at the receiver's rate, so a
//   wrong baud setting garbles it.
// - EEPROM control EEPCR 0x07: E1LAT (bit 1) latches the next write to the EEPROM, E1ERA
//   (bit 2) makes it an erase, E1PGM (bit 0) starts the charge pump; clearing E1LAT ends
//   the cycle. An erase sets the byte to 0xFF; programming can only clear bits (the byte
//   becomes old AND new), so a byte programmed without an erase keeps the old zeros. A
//   cycle shorter than tEEPGM changes nothing and is recorded as a violation.
// - Bootstrap: while the supply is on, releasing reset (RTS going high) starts the
//   bootstrap loader: it takes a byte count at 9600 baud, stores it at 0x50 and that many
//   bytes less one from 0x51 on (the count counts itself), then jumps to 0x51.
//   The loader sends nothing back.
// - Power off loses RAM and the CPU state; the EEPROM keeps its contents (Memory()).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/chips/virtual_chip.h"
#include "sim/hc05/hc05_cpu.h"

namespace sim {

struct THc05Params {
  const char* name;  // catalogue name
  uint32_t mapSize;  // bytes of the part's address space
  bool eeprom;       // has the 256-byte EEPROM at 0x100
};

std::span<const THc05Params> Hc05ParamsTable();
const THc05Params* FindHc05Params(std::string_view name);

class THc05Target final : public TVirtualChip, private THc05Bus {
 public:
  static constexpr uint64_t kCrystalHz = 4'000'000;
  static constexpr uint64_t kBusCycleNs = 500;  // crystal / 2
  static constexpr uint64_t kEepromCycleNs = 10'000'000;
  static constexpr uint16_t kEepromStart = 0x100, kEepromSize = 0x100;

  explicit THc05Target(const THc05Params& params);

  bool RunsOnItsOwn() const override { return true; }
  void RunUntil(uint64_t t) override;
  void OnSerialByte(uint64_t t, uint8_t byte) override;

  // What the part's map holds at an address as a reader from outside sees it (no side
  // effects): registers, RAM, EEPROM, ROM.
  uint8_t Peek(uint16_t address) const;
  uint8_t RomByte(uint16_t address) const;
  const THc05Cpu& Cpu() const { return cpu_; }
  enum class TMode { Off, Reset, Bootstrap, Running };
  TMode Mode() const { return mode_; }

 protected:
  TLine DataLine() const override { return TLine::CTS; }
  std::optional<bool> Output(uint64_t) override { return std::nullopt; }
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t t) const override;
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;
  void Attach(TBench& bench) override { bench_ = &bench; }
  void Detach(TBench&) override { bench_ = nullptr; }

 private:
  // THc05Bus: the CPU's view of the map.
  uint8_t Read(uint16_t address) override;
  void Write(uint16_t address, uint8_t value) override;

  void ReleaseReset(uint64_t t);
  void ReceiveByte(uint64_t t, uint8_t byte);
  void WriteEepcr(uint8_t value);
  void ServiceTransmitter();
  void TransmitNext();
  uint64_t PcBitNs() const;
  uint64_t SciBitNs(bool transmit) const;

  THc05Params p_;
  THc05Cpu cpu_{*this};
  TBench* bench_ = nullptr;
  TMode mode_ = TMode::Off;
  uint64_t now_ = 0;  // the CPU's time: when its next instruction starts
  std::array<uint8_t, 0x20> regs_{};
  std::array<uint8_t, 0xB0> ram_{};  // 0x50..0xFF
  // SCI
  uint8_t rdr_ = 0, tdr_ = 0;
  bool rdrf_ = false, overrun_ = false, framing_ = false, tdrFull_ = false;
  uint64_t shiftEnd_ = 0;  // the transmit shifter is busy until then
  uint64_t tdrWritten_ = 0;
  // Bootstrap loader
  int bootCount_ = -1, bootStored_ = 0;
  // EEPROM cycle
  std::optional<uint16_t> latchedAddress_;
  uint8_t latchedData_ = 0xFF;
  uint64_t pumpOn_ = 0;
  bool pumping_ = false;
};

// The byte a receiver set to `rxBitNs` per bit reads from a frame (start, eight data bits
// least significant first, stop) sent at `txBitNs` per bit; `framing` says whether the
// stop bit read low.
uint8_t SampleSerialFrame(uint8_t byte, uint64_t txBitNs, uint64_t rxBitNs, bool* framing);

}  // namespace sim
