// A 68HC11E in bootstrap mode, as far as a programmer sees it over the serial line: enough
// to exercise the 68HC11 loaders and talkers without a 68HC11 core.
//
// - Releasing reset (RTS going high) with the supply on starts the bootstrap loader at
//   1200 baud: the first byte (0xFF) sets the rate, every following byte is echoed and
//   stored in RAM from 0; a quiet line for four character times ends the download.
// - The downloaded program then runs. What it does is taken from the download itself: a
//   program that touches the EEPROM programming register (0x103B) is a programming talker,
//   any other a read talker. Both set the SCI to 9600 baud and send 0xAA; then a read
//   talker answers two address bytes with the byte there, a programming talker takes two
//   address bytes and a data byte, erases and programs that EEPROM byte (0xB600-0xB7FF; the
//   byte becomes old AND new after the erase) and answers with the byte now stored.
// - Memory(): the 512-byte EEPROM, kept over power-off.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/chips/virtual_chip.h"

namespace sim {

class THc11Target final : public TVirtualChip {
 public:
  static constexpr uint16_t kEepromStart = 0xB600, kEepromSize = 0x200;
  THc11Target();

  bool RunsOnItsOwn() const override { return true; }
  void RunUntil(uint64_t t) override;
  void OnSerialByte(uint64_t t, uint8_t byte) override;

  // Where the read talker takes a byte from.
  uint8_t Peek(uint16_t address) const;
  enum class TMode { Off, Reset, Loading, ReadTalker, ProgramTalker };
  TMode Mode() const { return mode_; }
  const std::vector<uint8_t>& Download() const { return ram_; }

 protected:
  TLine DataLine() const override { return TLine::CTS; }
  std::optional<bool> Output(uint64_t) override { return std::nullopt; }
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t) const override { return false; }
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;
  void Attach(TBench& bench) override { bench_ = &bench; }
  void Detach(TBench&) override { bench_ = nullptr; }

 private:
  void Send(uint64_t t, uint8_t byte, uint32_t baud);
  uint32_t PcBaud() const;

  TBench* bench_ = nullptr;
  TMode mode_ = TMode::Off;
  std::vector<uint8_t> ram_;  // the download, from address 0
  uint64_t lastByte_ = 0;
  std::vector<uint8_t> pending_;  // address and data bytes of the current request
};

}  // namespace sim
