// The frequency meter: the period of one adapter input measured with the sampling loop
// (four level changes, the second to the fourth one full period), averaged over blocks
// of 100 measurements on a worker thread; the window shows the average twice a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tools {

// One recording of four level changes of an input, used like the analyser's Data and
// Times with room for four completed runs.
struct TLevelChanges {
  uint8_t Data[5] = {};
  uint32_t Times[5] = {};
  int Changes = 0;  // 4 when the recording is complete
};

// How often the recording loop asks whether it should go on: every this many passes.
// A check costs no port access, so the pass time stays the calibrated CycleTime.
inline constexpr uint32_t kKeepGoingInterval = 65536;

// Records the sample indexes of four level changes of the input `mask` (a level-byte bit:
// 0x80 In1 .. 0x10 In4) on the status register `statusPort`. The loop ends early when the
// adapter's stop button is pressed, when `keepGoing` answers false (asked every
// kKeepGoingInterval passes: a silent input must not hold the thread for ever), or before
// the 32-bit sample index would wrap.
// The pass is the analyser capture's own (analyser::SampleInputs), timed by the one
// calibrated CycleTime.
TLevelChanges RecordLevelChanges(uint16_t statusPort, uint8_t mask,
                                 const std::function<bool()>& keepGoing);

// The frequency of a period of `samples` sampling passes of `cycleTimeNs` each, rounded to
// whole hertz. The product is formed in 64 bits, so periods beyond 4.3 s (below 0.23 Hz)
// are measured too (they round to 0 Hz). 0 for samples or cycleTimeNs 0.
uint32_t FrequencyOf(uint64_t samples, uint32_t cycleTimeNs);

// The meter's shared state: written by the thread, read by the window's timer.
struct TFreqMeterState {
  std::atomic<bool> MeterRunning{false};
  std::atomic<uint8_t> InputMask{0x80};
  std::atomic<float> FreqSum{0};
  std::atomic<int32_t> FreqCount{0};
  // The measurement in the averaging block: a new block begins after 100.
  void Add(uint32_t hz);
  // " %.2f Hz" of the average, " 0 Hz" before the first result.
  std::string DisplayText() const;
};

// One measurement: a recording and, when it is complete, its frequency added to `state`.
// Returns the frequency, or -1 when the recording was cut short (it then contributes
// nothing: part of a period must not become a frequency).
int64_t MeasureOnce(TFreqMeterState& state, uint16_t statusPort, uint32_t cycleTimeNs,
                    const std::function<bool()>& keepGoing);

class TFreqMeterForm {
 public:
  static constexpr const char* kCaption = "Frequency Meter ";
  static constexpr const char* kInputItems[4] = {"Input1-4", "Input2-3", "Input3-2", "Input4-1"};
  static constexpr const char* kNotCalibrated =
      "CycleTime is 0: calibrate first (Tools/Options/Programmer, AutoCalibrate).";

  explicit TFreqMeterForm(TFreqMeterState& state) : st_(state) {}
  ~TFreqMeterForm();
  TFreqMeterForm(const TFreqMeterForm&) = delete;
  TFreqMeterForm& operator=(const TFreqMeterForm&) = delete;

  void FormCreate();
  void InputComboBoxChange(int index);
  void StatusBtnClick();
  void Timer1Timer();
  void FormClose();
  void ThrTerminate();  // the thread's end, on the UI thread

  // The command line's run: the thread's body on the calling thread, measuring while
  // `keepGoing` answers true, then the end handler. Returns the measurements made.
  uint64_t RunHere(const std::function<bool()>& keepGoing);

  bool ThreadRunning() const;
  void WaitForThread();
  TFreqMeterState& State() { return st_; }

  int InputComboBoxIndex = 0;
  bool InputComboBoxEnabled = true;
  std::string DisplayText = " 0.00 Hz";
  bool StatusBtnDown = false;
  bool Timer1Enabled = false;

  std::function<void(std::function<void()>)> PostToUi;
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  uint64_t Body(const std::function<bool()>& keepGoing);

  TFreqMeterState& st_;
  mutable std::mutex m_;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace tools
