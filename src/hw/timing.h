// Calibration of the software timing against the CMOS clock. The waits themselves are in
// hw/delay.h (included here, so users of the waits may include either).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "hw/delay.h"

namespace hw {

// Longest wait for one update-ended flag of the clock. The clock raises it once a second,
// so anything past this means the clock is not ticking.
inline constexpr std::chrono::milliseconds kClockTickLimit{2500};

// Measures Delay (delay-loop cycles per second) and CycleTime (ns per sampling step on
// `port`) against the clock's once-a-second update and returns them without storing
// them. Returns false, with both results 0 and `reason` (if given) set to
// kCalibrationFailedText, when the clock never raised its flag within `tickLimit`; the
// priority is back to normal either way. Showing a window meanwhile is the caller's.
bool CalibrateTiming(uint16_t port, uint32_t& delay, uint32_t& cycleTime,
                     std::chrono::milliseconds tickLimit = kClockTickLimit,
                     std::string* reason = nullptr);
inline constexpr const char* kCalibrationFailedText =
    "Calibration failed: the real-time clock does not tick (no update flag within 2.5 s).";

// Delay-loop cycles the five-second timing test runs for a delay field value.
uint32_t TimingTestCycles(const std::string& delayText);

}  // namespace hw
