// A logic-analyser trace: the four inputs In1..In4 recorded as runs of constant levels.
//
// Entry k is (Data[k], Times[k]): the level byte of run k (In1 in bit 7 down to In4 in
// bit 4, 1 = high; bits 3..0 are 0) and the index of the first sample that no longer has
// that level (the exclusive end of the run, counted from sample 0). The level before
// sample 0 is all-low, so a trace whose first sample is not all-low starts with the empty
// run (0, 0). Header.Period is the duration of one sample in nanoseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace analyser {

// 128-bit integers for products of 64-bit times that must not overflow.
__extension__ typedef __int128 TInt128;
__extension__ typedef unsigned __int128 TUInt128;

// The analyser file's header as the program keeps it in memory. The strings hold at most
// the number of characters their file fields take.
struct TAnalyserHeader {
  static constexpr size_t kDescriptionChars = 16;
  static constexpr size_t kInputNameChars = 8;
  static constexpr size_t kDeviceCodeChars = 16;

  std::string Description;
  std::string Input1Name, Input2Name, Input3Name, Input4Name;
  uint8_t DataRecord = 0;  // position of the first record, in 8-byte units
  uint32_t Period = 0;     // ns per sample
  std::string DeviceCode;  // catalogue code last chosen for decoding, "" for none

  bool operator==(const TAnalyserHeader&) const = default;
};

struct TTrace {
  std::vector<uint8_t> Data;    // level byte of each entry
  std::vector<uint32_t> Times;  // exclusive end sample of each entry
  int32_t Count = 0;            // valid entries
  TAnalyserHeader Header;

  // i x Period in 64 bits (both taken as unsigned 32-bit values).
  int64_t TimeOfSample(uint32_t index) const {
    return static_cast<int64_t>(uint64_t{index} * Header.Period);
  }
  // Duration of the trace: the time at which its last entry ends (0 when empty).
  int64_t Total() const { return Count > 0 ? TimeOfSample(Times[Count - 1]) : 0; }
  bool ValidPos(int64_t pos) const { return pos >= 0 && pos < Count; }
};

// The level byte of an LPT status value: In1 (bit 7) as read, In2..In4 inverted.
constexpr uint8_t LevelOfStatus(uint8_t status) {
  return static_cast<uint8_t>((status & 0xF0) ^ 0x70);
}

}  // namespace analyser
