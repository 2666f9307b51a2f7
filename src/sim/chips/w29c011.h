// A virtual W29C011 (128K x 8 page-mode flash) behind the adapter's shift-register board.
//
// The board, as this model wires it:
// - a 24-bit serial-in register whose bits 23..8 drive A15..A0 and bits 7..0 the data
//   lines, and an 8-bit read-back register loaded from the data lines. Out1/Out2 choose
//   what a rising edge of Out4 does: Out1 low + Out2 high shifts the 24-bit register
//   towards bit 23, taking the inverse of Out7 into bit 0; both low loads the read-back
//   register from the data lines (what the flash drives, 0xFF when it drives nothing);
//   Out1 high + Out2 low shifts the read-back register towards bit 0, a 0 entering at the
//   top; both high does nothing. In2 always shows the inverse of read-back bit 0;
// - A16 is the inverse of Out6 (Out7 and Out8, the inverse of A17 and A18, are not used
//   by a 128K part);
// - the flash's chip enable is asserted while Out3 is high, its write enable while Out5
//   is low; output enable is tied active, so the flash drives the data lines whenever it
//   is enabled and not writing.
//
// The flash (JEDEC software data protection): a write starts when both enables are
// asserted (the address is taken then) and ends when either is released (the data is
// taken then). AA to 5555, 55 to 2AAA, then A0 to 5555 enables the protection and opens
// a page load; 80, AA, 55 and 20 (to 5555, 5555, 2AAA, 5555) after the first two disable
// it, 10 in place of the 20 erases the chip. With the protection off any write opens or
// continues a page load. A page load takes bytes of one 128-byte page; it ends 200 us
// after its last byte, and the page is then programmed for 10 ms, every byte not loaded
// becoming 0xFF. The protection setting survives power-off (a fresh part has it on).
// While programming or erasing, reads give the toggle status: bit 6 changes at every
// read, bit 7 is the inverse of bit 7 of the last byte loaded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "sim/chips/virtual_chip.h"

namespace sim {

class TW29c011Chip final : public TVirtualChip {
 public:
  static constexpr uint32_t kSize = 128 * 1024;
  static constexpr uint32_t kPage = 128;
  static constexpr uint64_t kByteLoadTimeoutNs = 200000;
  static constexpr uint64_t kProgramNs = 10000000;

  TW29c011Chip();
  bool Protected() const { return protected_; }
  void SetProtected(bool on) { protected_ = on; }
  // The serial-in register's contents (address in bits 23..8, data in 7..0).
  uint32_t ShiftRegister() const { return sr_; }

 protected:
  TLine DataLine() const override { return TLine::In2; }
  std::optional<bool> Output(uint64_t t) override;
  void Reset(uint64_t t, uint32_t levels) override;
  bool Busy(uint64_t t) const override;
  void Pins(uint64_t t, uint32_t levels, uint32_t changed) override;

 private:
  void Settle(uint64_t t);  // a page load whose time-out passed starts programming
  uint8_t DataLines(uint64_t t);
  void WriteCycle(uint64_t t, uint32_t address, uint8_t data);
  void LoadByte(uint64_t t, uint32_t address, uint8_t data);
  void Replay(uint64_t t);  // a broken command sequence on an unprotected part: data

  uint32_t sr_ = 0;
  uint8_t rb_ = 0;
  bool enabled_ = false;  // chip enable and not writing: the flash drives the data lines
  bool writing_ = false;
  bool a16_ = false;
  uint32_t writeAddress_ = 0;
  bool protected_ = true;
  bool armed_ = false;  // AA 55 A0 seen: the next byte opens a page load
  // Command sequence: the writes taken so far.
  std::array<std::pair<uint32_t, uint8_t>, 6> seq_{};
  int seqLen_ = 0;
  bool loading_ = false;
  uint32_t page_ = 0;
  uint64_t lastLoad_ = 0;
  std::array<uint8_t, kPage> buffer_{};
  std::array<bool, kPage> loaded_{};
  uint8_t lastData_ = 0;
  uint64_t busyUntil_ = 0;
  bool toggle_ = false;
};

}  // namespace sim
