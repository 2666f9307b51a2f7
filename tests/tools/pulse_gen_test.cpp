#include "tools/pulse_gen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/bench.h"
#include "support/bench_fixture.h"

namespace {

using tools::TPulseSettings;
using tools::TPulsGenForm;

// The UI thread of a test: the thread's end handler is queued and run on the test thread.
struct TUiQueue {
  std::mutex m;
  std::vector<std::function<void()>> work;
  void Install(TPulsGenForm& form) {
    form.PostToUi = [this](std::function<void()> w) {
      std::lock_guard lock(m);
      work.push_back(std::move(w));
    };
  }
  void Run() {
    std::vector<std::function<void()>> w;
    {
      std::lock_guard lock(m);
      w.swap(work);
    }
    for (auto& f : w) f();
  }
};

struct TPulse {
  uint64_t start, width;  // ns
};
// The high pulses of a line in the probe's record, from its first rising edge on.
std::vector<TPulse> HighPulses(sim::TBench& bench, sim::TLine line) {
  std::vector<TPulse> out;
  std::optional<uint64_t> rise;
  bool high = (bench.Probe().StartLevels() & sim::Bit(line)) != 0;
  for (const auto& e : bench.Probe().EventsOf(line)) {
    if (e.level && !high) rise = e.t;
    if (!e.level && high && rise) out.push_back({*rise, e.t - *rise});
    high = e.level;
  }
  return out;
}

class PulseGenTest : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    hw::Ports().CycleTime = 1000;
  }
  TPulseSettings settings;
};

TEST_F(PulseGenTest, UnitsEntriesAndTheirLimits) {
  TPulsGenForm form(settings);
  form.FormCreate();
  EXPECT_EQ(form.PeriodBtnCaption, "Frequency, Hz");
  EXPECT_EQ(form.PeriodEdit, "500.000");
  EXPECT_EQ(form.WidthBtnCaption, "Width, %");
  EXPECT_EQ(form.WidthEdit, "50.00");
  EXPECT_EQ(settings.PeriodUs, 2000);
  EXPECT_EQ(settings.WidthUs, 1000);

  // 25 % follows a change of the period to 1 kHz.
  form.WidthEdit = "25";
  form.ApplyWidth();
  EXPECT_EQ(settings.WidthUs, 500);
  form.PeriodEdit = "1000";
  form.ApplyPeriod();
  EXPECT_EQ(settings.PeriodUs, 1000);
  EXPECT_EQ(settings.WidthUs, 250);
  EXPECT_EQ(form.WidthEdit, "25.00");
  EXPECT_EQ(settings.PeriodCycles, 500u);  // Delay 500000: 2 µs per cycle
  EXPECT_EQ(settings.WidthCycles, 125u);
  EXPECT_EQ(settings.LowCycles, 375u);
  EXPECT_TRUE(dialogs.messages.empty());

  // 100 % is refused in the width box, allowed through a period change.
  form.WidthEdit = "100";
  form.ApplyWidth();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, "Warning");
  EXPECT_EQ(dialogs.messages[0].text, "Uncorrect Width!");
  EXPECT_EQ(settings.WidthUs, 250);
  EXPECT_EQ(form.WidthEdit, "25.00");
  form.WidthEdit = "100";
  form.PeriodEdit = "500";
  form.ApplyPeriod();
  EXPECT_EQ(settings.PeriodUs, 2000);
  EXPECT_EQ(settings.WidthUs, 2000);
  EXPECT_EQ(settings.LowCycles, 0u);

  // Periods of 0, of one sampling pass or less, and too long for the cycle counts.
  dialogs.messages.clear();
  struct TBad {
    int unit;
    const char* text;
  };
  for (const auto& c :
       {TBad{0, "0"}, TBad{0, "1"}, TBad{0, "0.4"}, TBad{3, "0"}, TBad{3, "-5"}, TBad{2, "5000"}}) {
    while (settings.PeriodUnit != c.unit) form.PeriodBtnClick();
    form.PeriodEdit = c.text;
    form.ApplyPeriod();
    EXPECT_EQ(settings.PeriodUs, 2000) << c.text;
  }
  EXPECT_EQ(dialogs.messages.size(), 6u);
  for (const auto& m : dialogs.messages) EXPECT_EQ(m.text, "Uncorrect Period!");
  while (settings.PeriodUnit != 0) form.PeriodBtnClick();
  form.PeriodEdit = "2";  // two sampling passes: accepted
  form.ApplyPeriod();
  EXPECT_EQ(settings.PeriodUs, 2);

  // Not a number: the parser's complaint, nothing changes; an empty box is not applied.
  dialogs.messages.clear();
  form.WidthEdit = "abc";
  form.ApplyWidth();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "'abc' is not a valid floating point value");
  form.WidthEdit = "";
  form.ApplyWidth();
  form.PeriodEdit = "";
  form.ApplyPeriod();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(settings.PeriodUs, 2);
}

TEST_F(PulseGenTest, UnitButtonsCycleAndShowTheStoredValue) {
  TPulsGenForm form(settings);
  form.FormCreate();
  const std::pair<const char*, const char*> periods[] = {{"Period, s", "0.002"},
                                                         {"Period, ms", "2.000"},
                                                         {"Period, us", "2000"},
                                                         {"Frequency,kHz", "0.500"},
                                                         {"Frequency, Hz", "500.000"}};
  for (const auto& [caption, text] : periods) {
    form.PeriodBtnClick();
    EXPECT_EQ(form.PeriodBtnCaption, caption);
    EXPECT_EQ(form.PeriodEdit, text);
  }
  const std::pair<const char*, const char*> widths[] = {
      {"Width, s", "0.001"}, {"Width, ms", "1"}, {"Width, us", "1000"}, {"Width, %", "50.00"}};
  for (const auto& [caption, text] : widths) {
    form.WidthBtnClick();
    EXPECT_EQ(form.WidthBtnCaption, caption);
    EXPECT_EQ(form.WidthEdit, text);
  }
  EXPECT_EQ(settings.PeriodUs, 2000);
  EXPECT_EQ(settings.WidthUs, 1000);
}

TEST_F(PulseGenTest, TrainOnOut3MeasuredByTheProbe) {
  TPulsGenForm form(settings);
  form.FormCreate();
  form.OutputComboBoxChange(2);
  form.WidthEdit = "25";
  form.ApplyWidth();
  form.PeriodEdit = "1000";
  form.ApplyPeriod();
  bench->ResetProbe();
  uint64_t asked = 0;
  const uint64_t periods = form.RunHere([&] { return ++asked >= 1002; });
  EXPECT_EQ(periods, 1002u);

  const auto pulses = HighPulses(*bench, sim::TLine::Out3);
  ASSERT_GE(pulses.size(), 1001u);
  // The first rising edge comes after the supply's 200 ms.
  const uint64_t powerOn = bench->Probe().EventsOf(sim::TLine::Power).at(0).t;
  EXPECT_GE(pulses[0].start - powerOn, 200000000u);
  uint64_t widthSum = 0;
  for (size_t i = 0; i < 1000; ++i) {
    widthSum += pulses[i].width;
    EXPECT_GE(pulses[i].width, 250000u);  // never shorter than asked
  }
  const double meanPeriod = static_cast<double>(pulses[1000].start - pulses[0].start) / 1000;
  const double meanWidth = static_cast<double>(widthSum) / 1000;
  EXPECT_NEAR(meanPeriod, 1000000, 5000);
  EXPECT_NEAR(meanWidth, 250000, 1250);
  // Other outputs stay still; the supply is off at the end.
  EXPECT_EQ(bench->Probe().ChangeCount(sim::TLine::Out1), 0u);
  EXPECT_FALSE(bench->Level(sim::TLine::Power));
  EXPECT_TRUE(form.OutputComboBoxEnabled);
}

TEST_F(PulseGenTest, TwoStartsGiveTwoSinglePulsesOnTheThread) {
  TUiQueue ui;
  for (int mode : {0, 1}) {
    TPulsGenForm form(settings);
    ui.Install(form);
    form.FormCreate();
    if (mode == 1) {
      form.ModeBtnClick();
      form.ModeBtnClick();
    } else {
      form.ModeBtnClick();
    }
    ASSERT_EQ(settings.PulseMode, mode);
    // A high pulse starts from low, a low pulse from high.
    mode == 1 ? hw::Out1_hi() : hw::Out1_lo();
    bench->ResetProbe();
    form.StatusBtnClick();
    EXPECT_TRUE(form.StatusBtnDown);
    EXPECT_FALSE(form.OutputComboBoxEnabled);
    form.StatusBtnClick();
    EXPECT_TRUE(settings.PulseStopped);  // single pulses never start the train
    form.WaitForThread();
    ui.Run();
    EXPECT_FALSE(form.StatusBtnDown);
    EXPECT_TRUE(form.OutputComboBoxEnabled);
    EXPECT_FALSE(bench->Level(sim::TLine::Power));

    auto events = bench->Probe().EventsOf(sim::TLine::Out1);
    ASSERT_EQ(events.size(), 4u) << "mode " << mode;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(events[i].level, (i % 2 == 0) == (mode == 0));
    EXPECT_GE(events[1].t - events[0].t, 1000000u);  // the width: 1000 µs
    EXPECT_GE(events[3].t - events[2].t, 1000000u);
  }
}

TEST_F(PulseGenTest, TrainStartsStopsAndModeAndCloseEndIt) {
  TUiQueue ui;
  TPulsGenForm form(settings);
  ui.Install(form);
  form.FormCreate();
  form.StatusBtnClick();
  EXPECT_FALSE(settings.PulseStopped);
  EXPECT_TRUE(form.PowerBtnDown);
  // The power button stays pressed while the train runs.
  form.PowerBtnClick();
  EXPECT_TRUE(form.PowerBtnDown);
  EXPECT_TRUE(settings.PowerOffWhenIdle);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  form.StatusBtnClick();
  EXPECT_TRUE(settings.PulseStopped);
  form.WaitForThread();
  ui.Run();
  EXPECT_GT(bench->Probe().ChangeCount(sim::TLine::Out1), 0u);
  EXPECT_FALSE(bench->Level(sim::TLine::Out1));  // a period ends low
  EXPECT_FALSE(form.PowerBtnDown);

  // Mode 2 -> 0 ends a running train.
  form.StatusBtnClick();
  form.ModeBtnClick();
  EXPECT_EQ(settings.PulseMode, 0);
  EXPECT_TRUE(settings.PulseStopped);
  form.WaitForThread();
  ui.Run();
  EXPECT_EQ(dialogs.beeps, 1);

  // Closing the window ends even a period of 1000 s at once, and the supply goes off.
  form.ModeBtnClick();
  form.ModeBtnClick();
  ASSERT_EQ(settings.PulseMode, 2);
  while (settings.PeriodUnit != 2) form.PeriodBtnClick();
  form.PeriodEdit = "1000";
  form.ApplyPeriod();
  ASSERT_EQ(settings.PeriodUs, 1000000000);
  form.StatusBtnClick();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  form.FormClose();
  form.WaitForThread();
  const uint64_t end = bench->Now();
  ui.Run();
  // The phase in progress was cut short: its 500 virtual seconds did not pass.
  const auto edges = bench->Probe().EventsOf(sim::TLine::Out1);
  ASSERT_FALSE(edges.empty());
  EXPECT_LT(end - edges.back().t, 500000000000u);
  EXPECT_FALSE(bench->Level(sim::TLine::Power));
  EXPECT_FALSE(form.StatusBtnDown);
}

TEST_F(PulseGenTest, PowerButtonWhileIdle) {
  TPulsGenForm form(settings);
  form.FormCreate();
  form.PowerBtnClick();
  EXPECT_TRUE(bench->Level(sim::TLine::Power));
  EXPECT_FALSE(settings.PowerOffWhenIdle);
  // With the power kept on, a single pulse leaves it on.
  form.ModeBtnClick();
  form.RunHere([] { return true; });
  EXPECT_TRUE(bench->Level(sim::TLine::Power));
  form.PowerBtnClick();
  EXPECT_FALSE(bench->Level(sim::TLine::Power));
  EXPECT_EQ(form.PowerBtnImage, 0);
}

}  // namespace
