// Reads the PIC serial programming traffic back out of the probe's record: each clock
// pulse gives the bit on the data line at the rising edge (from the PC) and on In2 just
// before the falling edge (from the part); commands and their data frames are cut by
// the command codes.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/probe.h"

namespace devices_test {

struct TPicFrame {
  uint8_t command;
  bool hasData = false;
  uint16_t data = 0;   // the 14 or 12 bits after the start bit (sent or read)
  uint64_t start = 0;  // first rising clock edge
  uint64_t end = 0;    // last falling clock edge
};

inline std::vector<TPicFrame> PicFrames(const sim::TProbe& probe) {
  using sim::TLine;
  struct TBit {
    bool out, in;
    uint64_t rise, fall;
  };
  std::vector<TBit> bits;
  // One pass in time order, keeping the levels of the data lines as they change.
  bool data = (probe.StartLevels() & sim::Bit(TLine::Out4)) != 0;
  bool in = (probe.StartLevels() & sim::Bit(TLine::In2)) != 0;
  uint64_t rise = UINT64_MAX;
  bool out = false;
  for (const auto& e : probe.Events()) {
    if (e.line == TLine::Out4) data = e.level;
    if (e.line == TLine::In2) in = e.level;
    if (e.line != TLine::Out5) continue;
    if (e.level) {
      rise = e.t;
      out = data;
    } else if (rise != UINT64_MAX) {
      bits.push_back({out, in, rise, e.t});
      rise = UINT64_MAX;
    }
  }
  std::vector<TPicFrame> frames;
  for (size_t i = 0; i + 6 <= bits.size();) {
    TPicFrame f;
    f.command = 0;
    for (int b = 0; b < 6; ++b) f.command |= static_cast<uint8_t>(bits[i + b].out << b);
    f.start = bits[i].rise;
    f.end = bits[i + 5].fall;
    i += 6;
    const bool load = f.command == 0x00 || f.command == 0x02 || f.command == 0x03;
    const bool read = f.command == 0x04 || f.command == 0x05;
    if ((load || read) && i + 16 <= bits.size()) {
      uint32_t v = 0;
      for (int b = 0; b < 16; ++b)
        v |= static_cast<uint32_t>(load ? bits[i + b].out : bits[i + b].in) << b;
      f.hasData = true;
      f.data = static_cast<uint16_t>((v >> 1) & 0x3FFF);
      f.end = bits[i + 15].fall;
      i += 16;
    }
    frames.push_back(f);
  }
  return frames;
}

}  // namespace devices_test
