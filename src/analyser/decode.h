// The decode list of a trace: the I2C or Microwire decoder run over the trace's level
// bytes (one per entry; the times play no part), listed as the emulators list their
// traffic, with the trace entry at which each listed item was recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "analyser/trace.h"
#include "devices/events.h"
#include "framework/controls.h"

namespace analyser {

enum class TDecodeKind { None, I2C, Microwire };

// By the first four characters of the catalogue row's code: "i2cn" I2C, "miwi" Microwire.
TDecodeKind DecodeKindOf(uint16_t deviceIndex);

// Fills `list` and `decodeIndex` (one entry per line plus one) for the device's bus;
// returns false and leaves both alone when the device's bus has no decoder.
bool DecodeTrace(const TTrace& trace, uint16_t deviceIndex, framework::TListControl& list,
                 std::vector<uint32_t>& decodeIndex);
// The same lines handed to `line` one by one (the command line writes them straight out).
bool DecodeTrace(const TTrace& trace, uint16_t deviceIndex, const devices::TLineSink& line,
                 std::vector<uint32_t>& decodeIndex);

}  // namespace analyser
