#include "tools/freq_meter.h"

#include <limits>

#include "analyser/capture.h"
#include "base/convert.h"
#include "base/format.h"
#include "hw/ports.h"
#include "platform/dialogs.h"

namespace tools {

TLevelChanges RecordLevelChanges(uint16_t statusPort, uint8_t mask,
                                 const std::function<bool()>& keepGoing) {
  TLevelChanges r;
  // The analyser's sampling pass. Bounds of our own: a stop request is heard within
  // kKeepGoingInterval passes, and the 32-bit sample index never wraps.
  uint32_t passes = 0;
  const auto stop = [&](int32_t) { return ++passes % kKeepGoingInterval == 0 && !keepGoing(); };
  const analyser::TSampling s =
      analyser::SampleInputs(hw::Io(), statusPort, mask, r.Data, r.Times, 4, stop,
                             std::numeric_limits<uint32_t>::max() - 65535);
  r.Times[s.Entries] = s.Samples;
  r.Changes = s.Entries;
  return r;
}

uint32_t FrequencyOf(uint64_t samples, uint32_t cycleTimeNs) {
  const uint64_t ns = samples * cycleTimeNs;
  if (ns == 0) return 0;
  return static_cast<uint32_t>(base::RoundHalfEven(1e9L / static_cast<long double>(ns)));
}

void TFreqMeterState::Add(uint32_t hz) {
  if (FreqCount >= 100) {
    // A new averaging block begins.
    FreqCount = 0;
    FreqSum = 0;
  }
  FreqSum = FreqSum + static_cast<float>(hz);
  FreqCount = FreqCount + 1;
}

std::string TFreqMeterState::DisplayText() const {
  const int32_t count = FreqCount;
  if (count == 0) return " 0 Hz";
  return base::Format(" %.2f Hz", static_cast<double>(FreqSum) / count);
}

int64_t MeasureOnce(TFreqMeterState& state, uint16_t statusPort, uint32_t cycleTimeNs,
                    const std::function<bool()>& keepGoing) {
  const TLevelChanges r = RecordLevelChanges(statusPort, state.InputMask, keepGoing);
  if (r.Changes < 4) return -1;
  // From the second to the fourth change: one full period whichever level the input
  // started at (the first change may be the artificial one of a line already high).
  const uint32_t hz = FrequencyOf(r.Times[3] - r.Times[1], cycleTimeNs);
  state.Add(hz);
  return hz;
}

TFreqMeterForm::~TFreqMeterForm() {
  st_.MeterRunning = false;
  WaitForThread();
}

void TFreqMeterForm::FormCreate() { InputComboBoxChange(0); }

void TFreqMeterForm::InputComboBoxChange(int index) {
  if (index < 0 || index > 3) return;
  InputComboBoxIndex = index;
  st_.InputMask = static_cast<uint8_t>(0x80 >> index);
  Changed();
}

bool TFreqMeterForm::ThreadRunning() const {
  std::lock_guard lock(m_);
  return running_;
}

void TFreqMeterForm::WaitForThread() {
  std::thread t;
  {
    std::lock_guard lock(m_);
    t = std::move(thread_);
  }
  if (t.joinable()) t.join();
}

uint64_t TFreqMeterForm::Body(const std::function<bool()>& keepGoing) {
  hw::PowerOn();
  hw::SetHighPriority();
  st_.FreqCount = 0;
  st_.FreqSum = 0;
  const uint16_t status = static_cast<uint16_t>(hw::Ports().LptBase + 1);
  const uint32_t cycleTime = hw::Ports().CycleTime;
  uint64_t measured = 0;
  do {
    if (MeasureOnce(st_, status, cycleTime, keepGoing) >= 0) ++measured;
  } while (keepGoing());
  hw::SetNormalPriority();
  hw::PowerOff();
  return measured;
}

void TFreqMeterForm::StatusBtnClick() {
  if (st_.MeterRunning) {
    st_.MeterRunning = false;  // the thread ends after the measurement in progress
    return;
  }
  if (hw::Ports().CycleTime == 0) {
    // Without a sample time every period would divide by zero.
    platform::Dialogs().MessageBox("Warning", kNotCalibrated, platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
    return;
  }
  // A thread told to stop ends within one check interval and its power-off wait.
  WaitForThread();
  InputComboBoxEnabled = false;
  StatusBtnDown = true;
  st_.MeterRunning = true;
  {
    std::lock_guard lock(m_);
    running_ = true;
    thread_ = std::thread([this] {
      Body([this] { return st_.MeterRunning.load(); });
      {
        std::lock_guard l(m_);
        running_ = false;
      }
      if (PostToUi)
        PostToUi([this] { ThrTerminate(); });
      else
        ThrTerminate();
    });
  }
  Timer1Enabled = true;
  Changed();
}

uint64_t TFreqMeterForm::RunHere(const std::function<bool()>& keepGoing) {
  {
    std::lock_guard lock(m_);
    if (running_) return 0;
    running_ = true;
  }
  st_.MeterRunning = true;
  InputComboBoxEnabled = false;
  StatusBtnDown = true;
  const uint64_t n = Body([&] { return st_.MeterRunning.load() && keepGoing(); });
  st_.MeterRunning = false;
  {
    std::lock_guard lock(m_);
    running_ = false;
  }
  Timer1Timer();
  ThrTerminate();
  return n;
}

void TFreqMeterForm::Timer1Timer() {
  DisplayText = st_.DisplayText();
  Changed();
}

void TFreqMeterForm::FormClose() { st_.MeterRunning = false; }

void TFreqMeterForm::ThrTerminate() {
  if (ThreadRunning()) return;  // a newer thread runs; its own end comes later
  Timer1Enabled = false;
  StatusBtnDown = false;
  InputComboBoxEnabled = true;
  hw::PowerOff();
  Changed();
}

}  // namespace tools
