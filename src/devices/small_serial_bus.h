// What the small clocked-serial engines share: one command's lines on a private copy of
// the data register (initialised per command, one line changed per write, DataShadow not
// used), the waits converted from the catalogue row once per command, and the bit
// primitives every one of these families frames its commands with. A family names its
// lines in a wiring struct: Clk, Din (data to the part) and Dout (data from it).
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/catalogue.h"
#include "hw/adapter_lines.h"

namespace devices {

template <class Wiring>
class TSmallSerialBus {
 public:
  TSmallSerialBus(const framework::TE2Info& row, uint8_t initial)
      : lines_(initial), t_(Micro(row.ClockTime)), tw_(Micro(row.WriteTime)), ts_(2) {}

  void Set(hw::TLine line, bool high) { lines_.Set(line, high); }
  void Hi(hw::TLine line) { lines_.Hi(line); }
  void Lo(hw::TLine line) { lines_.Lo(line); }
  bool In() const { return lines_.In(Wiring::Dout); }

  void WaitT() const { t_(); }
  void WaitWrite() const { tw_(); }
  void WaitSettle() const { ts_(); }

  // Clock high, wait, clock low, wait.
  void ClockPulse() { lines_.ClockPulse(Wiring::Clk, t_); }
  void SendBit(bool bit) {
    Set(Wiring::Din, bit);
    ClockPulse();
    WaitT();
  }
  void SendLsbFirst(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) SendBit(((value >> i) & 1) != 0);
  }
  void SendMsbFirst(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) SendBit(((value >> i) & 1) != 0);
  }
  // One bit in with the short settling wait before the sample (77005/77007, CXK101x).
  bool ReceiveSettledBit() {
    Hi(Wiring::Clk);
    WaitSettle();
    const bool bit = In();
    WaitT();
    Lo(Wiring::Clk);
    WaitT();
    return bit;
  }
  uint32_t ReceiveSettledMsbFirst(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) v = v << 1 | (ReceiveSettledBit() ? 1u : 0u);
    return v;
  }
  // One bit in, sampled a clock step after the rising edge (TC891xx, M6M800xx).
  bool ReceiveBit() {
    Hi(Wiring::Clk);
    WaitT();
    const bool bit = In();
    Lo(Wiring::Clk);
    WaitT();
    return bit;
  }
  uint32_t ReceiveLsbFirst(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) v |= (ReceiveBit() ? 1u : 0u) << i;
    return v;
  }

 private:
  static int32_t Micro(uint32_t us) {
    return static_cast<int32_t>(std::min<uint32_t>(us, INT32_MAX));
  }

  hw::TLineDriver<hw::TCopy::Private> lines_;
  hw::TWaitCycles t_, tw_, ts_;
};

}  // namespace devices
