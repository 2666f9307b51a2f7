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
  // A product past the 32-bit range saturates instead of wrapping into a wrong wait.
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

void Wait(int32_t time) { WaitCycles(static_cast<uint32_t>(TimeToCycle(time))); }

}  // namespace hw
