// The pulse generator: one adapter output driven with a single high or low pulse or a
// continuous train, timed by counted delay loops on a worker thread at high priority.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tools {

// The generator's settings. They live as long as the window, that is for the whole
// program; the worker thread reads the atomic ones while the window may change them.
struct TPulseSettings {
  std::atomic<int> PulseMode{2};  // 0 single high, 1 single low, 2 train
  std::atomic<bool> PulseStopped{true};
  std::atomic<bool> PowerOffWhenIdle{true};
  int32_t PeriodUs = 2000;
  int32_t WidthUs = 1000;
  std::atomic<uint32_t> PeriodCycles{2000};
  std::atomic<uint32_t> WidthCycles{1000};
  std::atomic<uint32_t> LowCycles{1000};
  int PeriodUnit = 4;
  int WidthUnit = 1;
  std::atomic<int> Line{1};  // Out1..Out8
};

// Waits `cycles` delay-loop cycles; with `abort` given, in slices of kAbortSlice cycles
// so that closing the window ends even a wait of minutes within one slice.
inline constexpr uint32_t kAbortSlice = 4096;
void WaitCyclesOrAbort(uint32_t cycles, const std::atomic<bool>* abort);

// One pulse on Out`line`: to `high`, `widthCycles`, back.
void PulseOnce(int line, bool high, uint32_t widthCycles, const std::atomic<bool>* abort);
// High for `width`, low for `low` cycles, period after period, until `stop` answers true
// (asked once per period, after the low phase). The counts are read at the start of each
// phase. Returns the number of periods.
uint64_t PulseTrain(int line, const std::atomic<uint32_t>& width, const std::atomic<uint32_t>& low,
                    const std::function<bool()>& stop, const std::atomic<bool>* abort);

class TPulsGenForm {
 public:
  static constexpr const char* kCaption = "Pulse Generator";
  static constexpr const char* kPeriodCaptions[5] = {"Period, us", "Period, ms", "Period, s",
                                                     "Frequency, Hz", "Frequency,kHz"};
  static constexpr const char* kWidthCaptions[4] = {"Width, %", "Width, us", "Width, ms",
                                                    "Width, s"};
  static constexpr const char* kOutputItems[8] = {"Output1-12", "Output2-11", "Output3-10",
                                                  "Output4-9",  "Output5-8",  "Output6-7",
                                                  "Output7-6",  "Output8-5"};

  explicit TPulsGenForm(TPulseSettings& settings) : s_(settings) {}
  // Ends a running thread (within one wait slice) and waits for it.
  ~TPulsGenForm();
  TPulsGenForm(const TPulsGenForm&) = delete;
  TPulsGenForm& operator=(const TPulsGenForm&) = delete;

  void FormCreate();
  void OutputComboBoxChange(int index);
  void PeriodBtnClick();
  void WidthBtnClick();
  void ApplyPeriod();  // Enter in PeriodEdit or leaving it
  void ApplyWidth();   // Enter in WidthEdit or leaving it
  void ModeBtnClick();
  void PowerBtnClick();
  void StatusBtnClick();
  void FormClose();
  void ThrTerminate();  // the thread's end, on the UI thread
  void ShowPeriod();
  void ShowWidth();

  // The command line's run: what StatusBtnClick starts, on the calling thread, until the
  // output ends by itself or `stop` answers true (asked once per period); then the end
  // handler. Returns the number of train periods.
  uint64_t RunHere(const std::function<bool()>& stop);

  bool ThreadRunning() const;
  // Waits for the thread to end (tests); the end handler is posted as usual.
  void WaitForThread();
  TPulseSettings& Settings() { return s_; }

  // Controls.
  int OutputComboBoxIndex = 0;
  bool OutputComboBoxEnabled = true;
  std::string PeriodBtnCaption, WidthBtnCaption, PeriodEdit, WidthEdit;
  int ModeBtnImage = 0;   // 0 train, 1 single low, 2 single high
  int PowerBtnImage = 0;  // 0 power off, 1 power on
  bool PowerBtnDown = false;
  bool StatusBtnDown = false;
  std::string StatusBtnCaption = "Start";

  // Runs work on the UI thread without waiting (the view installs it). Without one the
  // work runs on the calling thread.
  std::function<void(std::function<void()>)> PostToUi;
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  void Recompute();
  bool ReadNumber(const std::string& text, double& v);
  void StartLocked();  // m_ held
  void Execute(const std::function<bool()>& stop);

  TPulseSettings& s_;
  mutable std::mutex m_;     // guards pending_, running_ and the thread object
  std::deque<int> pending_;  // single pulses asked for: their modes
  bool running_ = false;
  std::thread thread_;
  std::atomic<bool> abort_{false};
};

}  // namespace tools
