#include "hw/delay.h"

#include <limits>

#include "base/convert.h"
#include "hw/io.h"

namespace hw {

void WaitCycles(uint32_t cycles) {
  if (cycles) Io().DelayLoop(cycles);
}

int32_t TimeToCycle(int32_t time) {
  const long double delay = static_cast<long double>(Ports().Delay.load(std::memory_order_relaxed));
  const int64_t r = base::RoundHalfEven(delay / 1000000.0L * static_cast<long double>(time));
  // The count goes to WaitCycles as an unsigned number: up to 2^32 - 1 cycles the low 32
  // bits are the full wait (a count past 2^31 - 1 comes back negative and is spent in
  // full); past that the longest wait WaitCycles can spend stands in, never a short one.
  if (r > std::numeric_limits<uint32_t>::max()) return -1;
  if (r > std::numeric_limits<int32_t>::max())
    return static_cast<int32_t>(static_cast<uint32_t>(r));
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

void Wait(int32_t time) { WaitCycles(static_cast<uint32_t>(TimeToCycle(time))); }

}  // namespace hw
