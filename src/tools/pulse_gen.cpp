#include "tools/pulse_gen.h"

#include <cmath>
#include <limits>

#include "base/convert.h"
#include "base/format.h"
#include "hw/ports.h"
#include "hw/timing.h"
#include "platform/dialogs.h"
#include "tools/hex_dec.h"

namespace tools {

void WaitCyclesOrAbort(uint32_t cycles, const std::atomic<bool>* abort) {
  if (!abort) return hw::WaitCycles(cycles);
  while (cycles > 0 && !abort->load(std::memory_order_relaxed)) {
    const uint32_t slice = cycles < kAbortSlice ? cycles : kAbortSlice;
    hw::WaitCycles(slice);
    cycles -= slice;
  }
}

void PulseOnce(int line, bool high, uint32_t widthCycles, const std::atomic<bool>* abort) {
  hw::OutLine(line, high);
  WaitCyclesOrAbort(widthCycles, abort);
  hw::OutLine(line, !high);
}

uint64_t PulseTrain(int line, const std::atomic<uint32_t>& width, const std::atomic<uint32_t>& low,
                    const std::function<bool()>& stop, const std::atomic<bool>* abort) {
  uint64_t periods = 0;
  do {
    hw::OutLine(line, true);
    WaitCyclesOrAbort(width.load(std::memory_order_relaxed), abort);
    hw::OutLine(line, false);
    WaitCyclesOrAbort(low.load(std::memory_order_relaxed), abort);
    ++periods;
  } while (!stop());
  return periods;
}

TPulsGenForm::~TPulsGenForm() {
  abort_ = true;
  s_.PulseStopped = true;
  std::thread t;
  {
    std::lock_guard lock(m_);
    t = std::move(thread_);
  }
  // The thread posts its end handler without waiting for it, so joining here cannot
  // wait on this thread.
  if (t.joinable()) t.join();
}

void TPulsGenForm::FormCreate() {
  s_.PulseMode = 2;
  ModeBtnImage = 0;
  s_.PulseStopped = true;
  s_.PowerOffWhenIdle = true;
  StatusBtnCaption = "Start";
  OutputComboBoxIndex = 0;
  OutputComboBoxChange(0);
  PeriodBtnClick();
  WidthBtnClick();
}

void TPulsGenForm::OutputComboBoxChange(int index) {
  if (index < 0 || index > 7) return;
  OutputComboBoxIndex = index;
  s_.Line = index + 1;
  Changed();
}

void TPulsGenForm::PeriodBtnClick() {
  s_.PeriodUnit = s_.PeriodUnit <= 0 ? 4 : s_.PeriodUnit - 1;
  PeriodBtnCaption = kPeriodCaptions[s_.PeriodUnit];
  ShowPeriod();
}

void TPulsGenForm::WidthBtnClick() {
  // us -> % -> s -> ms -> us
  static constexpr int kNext[4] = {3, 0, 1, 2};
  s_.WidthUnit = kNext[s_.WidthUnit & 3];
  WidthBtnCaption = kWidthCaptions[s_.WidthUnit];
  ShowWidth();
}

void TPulsGenForm::ShowPeriod() {
  const double p = s_.PeriodUs;
  switch (s_.PeriodUnit) {
    case 0:
      PeriodEdit = base::Format("%.0f", p);
      break;
    case 1:
      PeriodEdit = base::Format("%.3f", p / 1000);
      break;
    case 2:
      PeriodEdit = base::Format("%.3f", p / 1000000);
      break;
    case 3:
      PeriodEdit = base::Format("%.3f", 1000000 / p);
      break;
    default:
      PeriodEdit = base::Format("%.3f", 1000 / p);
      break;
  }
  Changed();
}

void TPulsGenForm::ShowWidth() {
  const double w = s_.WidthUs;
  switch (s_.WidthUnit) {
    case 0:
      WidthEdit = base::Format("%2.2f", w / s_.PeriodUs * 100);
      break;
    case 1:
      WidthEdit = base::Format("%g", w);
      break;
    case 2:
      WidthEdit = base::Format("%g", w / 1000);
      break;
    default:
      WidthEdit = base::Format("%g", w / 1000000);
      break;
  }
  Changed();
}

bool TPulsGenForm::ReadNumber(const std::string& text, double& v) {
  const auto r = ParseDecimal(text);
  if (!r) {
    platform::Dialogs().MessageBox("Error", "'" + text + "' is not a valid floating point value",
                                   platform::mbOK, platform::TMsgIcon::Error);
    return false;
  }
  v = *r;
  return true;
}

void TPulsGenForm::Recompute() {
  s_.WidthCycles = static_cast<uint32_t>(hw::TimeToCycle(s_.WidthUs));
  s_.PeriodCycles = static_cast<uint32_t>(hw::TimeToCycle(s_.PeriodUs));
  s_.LowCycles = s_.PeriodCycles - s_.WidthCycles;
}

namespace {

// Whether a time in microseconds is a whole number of them that the 32-bit settings and
// their delay-loop cycle counts can hold.
bool Representable(double us) {
  const double cycles = us * hw::Ports().Delay.load() / 1e6;
  return us < std::numeric_limits<int32_t>::max() && cycles < std::numeric_limits<int32_t>::max();
}

}  // namespace

void TPulsGenForm::ApplyPeriod() {
  if (PeriodEdit.empty()) return;
  double v = 0;
  if (!ReadNumber(PeriodEdit, v)) return;
  switch (s_.PeriodUnit) {
    case 0:
      break;
    case 1:
      v *= 1000;
      break;
    case 2:
      v *= 1000000;
      break;
    case 3:
      v = v != 0 ? 1000000 / v : -1;
      break;
    default:
      v = v != 0 ? 1000 / v : -1;
      break;
  }
  const int64_t n = base::RoundHalfEven(v);
  if (n > 0 && Representable(v) && static_cast<double>(hw::Ports().CycleTime.load()) < v * 1000) {
    s_.PeriodUs = static_cast<int32_t>(n);
  } else {
    platform::Dialogs().MessageBox("Warning", "Uncorrect Period!", platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
  }
  ShowPeriod();
  if (s_.WidthUnit == 0) {
    // The percentage follows the new period.
    if (const auto p = ParseDecimal(WidthEdit); p && *p > 0 && *p <= 100)
      s_.WidthUs = static_cast<int32_t>(base::RoundHalfEven(s_.PeriodUs / 100.0L * *p));
  }
  if (s_.PeriodUs < s_.WidthUs) s_.WidthUs = s_.PeriodUs;
  ShowWidth();
  Recompute();
}

void TPulsGenForm::ApplyWidth() {
  if (WidthEdit.empty()) return;
  double v = 0;
  if (!ReadNumber(WidthEdit, v)) return;
  switch (s_.WidthUnit) {
    case 0:
      v = s_.PeriodUs * v / 100;
      break;
    case 1:
      break;
    case 2:
      v *= 1000;
      break;
    default:
      v *= 1000000;
      break;
  }
  const int64_t n = base::RoundHalfEven(v);
  if (n > 0 && v < s_.PeriodUs) {
    s_.WidthUs = static_cast<int32_t>(n);
  } else {
    platform::Dialogs().MessageBox("Warning", "Uncorrect Width!", platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
  }
  ShowWidth();
  Recompute();
}

void TPulsGenForm::ModeBtnClick() {
  switch (s_.PulseMode) {
    case 0:
      s_.PulseMode = 1;
      ModeBtnImage = 1;
      break;
    case 1:
      s_.PulseMode = 2;
      ModeBtnImage = 0;
      break;
    default:
      s_.PulseMode = 0;
      ModeBtnImage = 2;
      s_.PulseStopped = true;  // ends a running train
      break;
  }
  platform::Dialogs().Beep();
  Changed();
}

void TPulsGenForm::PowerBtnClick() {
  // While the thread drives the adapter the supply stays on: switching it here would
  // also race the thread's own port accesses.
  if (!s_.PulseStopped || ThreadRunning()) {
    PowerBtnDown = true;
    PowerBtnImage = 1;
    return Changed();
  }
  if (!s_.PowerOffWhenIdle) {
    s_.PowerOffWhenIdle = true;
    PowerBtnDown = false;
    PowerBtnImage = 0;
    hw::PowerOff();
  } else {
    s_.PowerOffWhenIdle = false;
    PowerBtnDown = true;
    PowerBtnImage = 1;
    hw::PowerOn();
  }
  Changed();
}

bool TPulsGenForm::ThreadRunning() const {
  std::lock_guard lock(m_);
  return running_;
}

void TPulsGenForm::StartLocked() {
  if (running_) return;  // the running thread takes the new work
  // A thread that has ended its work takes the lock no more: joining it here is safe.
  if (thread_.joinable()) thread_.join();
  abort_ = false;
  running_ = true;
  thread_ = std::thread([this] { Execute([] { return false; }); });
}

void TPulsGenForm::StatusBtnClick() {
  {
    // A thread told to end by FormClose is let finish (within one wait slice) before a
    // new one starts; the lock is not held meanwhile, the thread takes it on its way out.
    std::thread ending;
    {
      std::lock_guard lock(m_);
      if (running_ && abort_) ending = std::move(thread_);
    }
    if (ending.joinable()) ending.join();
  }
  {
    std::lock_guard lock(m_);
    if (s_.PulseStopped) {
      const int mode = s_.PulseMode;
      if (mode == 2)
        s_.PulseStopped = false;  // before the thread looks at it
      else
        pending_.push_back(mode);  // a second click while one pulse runs gives a second pulse
      StartLocked();
      StatusBtnDown = true;
      PowerBtnDown = true;
      PowerBtnImage = 1;
      OutputComboBoxEnabled = false;
    } else if (s_.PulseMode == 2) {
      s_.PulseStopped = true;  // the train ends after the current period
    }
  }
  Changed();
}

void TPulsGenForm::Execute(const std::function<bool()>& stop) {
  hw::PowerOn();
  hw::SetHighPriority();
  for (;;) {
    int job = -1;
    {
      std::lock_guard lock(m_);
      if (!abort_ && !stop()) {
        if (!pending_.empty()) {
          job = pending_.front();
          pending_.pop_front();
        } else if (!s_.PulseStopped) {
          job = 2;
        }
      }
      if (job < 0) {
        pending_.clear();
        running_ = false;
      }
    }
    if (job < 0) break;
    const int line = s_.Line;
    if (job == 2) {
      PulseTrain(
          line, s_.WidthCycles, s_.LowCycles, [&] { return s_.PulseStopped.load() || stop(); },
          &abort_);
    } else {
      PulseOnce(line, job == 0, s_.WidthCycles, &abort_);
    }
  }
  hw::SetNormalPriority();
  if (PostToUi)
    PostToUi([this] { ThrTerminate(); });
  else
    ThrTerminate();
}

uint64_t TPulsGenForm::RunHere(const std::function<bool()>& stop) {
  uint64_t periods = 0;
  const int mode = s_.PulseMode;
  {
    std::lock_guard lock(m_);
    if (running_) return 0;
    running_ = true;
    abort_ = false;
    if (mode == 2)
      s_.PulseStopped = false;
    else
      pending_.push_back(mode);
  }
  StatusBtnDown = true;
  OutputComboBoxEnabled = false;
  hw::PowerOn();
  hw::SetHighPriority();
  if (mode == 2) {
    periods = PulseTrain(s_.Line, s_.WidthCycles, s_.LowCycles, stop, nullptr);
  } else {
    PulseOnce(s_.Line, mode == 0, s_.WidthCycles, nullptr);
  }
  hw::SetNormalPriority();
  {
    std::lock_guard lock(m_);
    pending_.clear();
    running_ = false;
    s_.PulseStopped = true;
  }
  ThrTerminate();
  return periods;
}

void TPulsGenForm::WaitForThread() {
  std::thread t;
  {
    std::lock_guard lock(m_);
    t = std::move(thread_);
  }
  if (t.joinable()) t.join();
}

void TPulsGenForm::ThrTerminate() {
  if (ThreadRunning()) return;  // a newer thread took over; its own end comes later
  StatusBtnDown = false;
  OutputComboBoxEnabled = true;
  if (s_.PowerOffWhenIdle) {
    hw::PowerOff();
    PowerBtnDown = false;
    PowerBtnImage = 0;
  }
  Changed();
}

void TPulsGenForm::FormClose() {
  s_.PulseStopped = true;
  abort_ = true;  // a wait in progress ends within one slice
  s_.PowerOffWhenIdle = true;
  PowerBtnDown = false;
  PowerBtnImage = 0;
  // With the thread still running its end handler switches the supply off, after its
  // last port access.
  if (!ThreadRunning()) hw::PowerOff();
  Changed();
}

}  // namespace tools
