// Software timing: waits counted in delay-loop cycles of the active back end, converted
// from microseconds with the calibrated Delay (cycles per second). Below the ports: the
// line operations and the power switch wait through it.
#pragma once

#include <cstdint>

namespace hw {

// Runs the delay-loop cycle `cycles` times (0 runs none). The count is unsigned: a
// negative integer passed in runs about 2^32 minus its magnitude cycles.
void WaitCycles(uint32_t cycles);
// round(Delay / 1,000,000 * time) in extended precision, halves to even. A count from
// 2^31 to 2^32 - 1 comes back as its low 32 bits (WaitCycles spends it in full); a
// larger one as 2^32 - 1 in the same way (-1), the longest wait there is.
int32_t TimeToCycle(int32_t time);
// WaitCycles(TimeToCycle(time)); time in microseconds.
void Wait(int32_t time);

}  // namespace hw
