// Whether the timing can be trusted for a run, and what happens when it cannot: with
// Delay = 0 every wait is zero cycles, so reads may look fine while every write fails.
#pragma once

namespace hw {

// The start-up's reminder (the window shows it in a "Warning" box).
inline constexpr const char* kCalibrateReminder =
    "You have to calibrate programmer and analyser!\rGo to Tools/Options/Programmer and click "
    "AutoCalibrate button\ror enter properly values manual. See Help for more Informaion.";
// The same for a terminal: what to run, not where to click.
inline constexpr const char* kCalibrateReminderCli =
    "the timing is not calibrated (Delay or CycleTime is 0): run  varnix22 calibrate --save";
// A command that needs the timing refuses to start without it.
inline constexpr const char* kUncalibratedRefusal =
    "the timing is not calibrated (Delay or CycleTime is 0), so every bus wait would be "
    "zero; run  varnix22 calibrate --save  first";

// Delay and CycleTime are both set.
bool TimingCalibrated();

// Whether the active back end runs in virtual time (the simulated bench): there a
// calibration costs milliseconds of wall time.
bool SimulatedTiming();

// On the simulated bench an uncalibrated timing is measured on the spot and kept in the
// port state (the hardware settings write it at program end). Elsewhere nothing is
// measured. Returns whether the timing is calibrated afterwards; false on the bench
// means its clock does not tick.
bool CalibrateIfSimulated();

// What a device operation, emulator, capture or instrument run asks before it touches
// the adapter: the timing calibrated (on the bench: calibrated now if need be). Nothing
// is written to an adapter port when the answer is false.
bool TimingReady();

}  // namespace hw
