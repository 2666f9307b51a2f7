#include "hw/calibration.h"

#include "hw/ports.h"
#include "hw/timing.h"

namespace hw {

bool TimingCalibrated() {
  const auto& p = Ports();
  return p.Delay.load(std::memory_order_relaxed) != 0 &&
         p.CycleTime.load(std::memory_order_relaxed) != 0;
}

bool SimulatedTiming() { return !Io().UsesRealTime(); }

bool CalibrateIfSimulated() {
  if (TimingCalibrated()) return true;
  if (!SimulatedTiming()) return false;
  uint32_t delay = 0, cycleTime = 0;
  // The clock-tick bound of the calibration ends it on a bench whose clock is dead.
  if (!CalibrateTiming(Ports().LptBase, delay, cycleTime) || delay == 0 || cycleTime == 0)
    return false;
  Ports().Delay = delay;
  Ports().CycleTime = cycleTime;
  return true;
}

bool TimingReady() { return CalibrateIfSimulated(); }

}  // namespace hw
