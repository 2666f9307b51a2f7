#include "tools/freq_meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "sim/bench.h"
#include "sim/sources.h"
#include "support/bench_fixture.h"

namespace {

using tools::TFreqMeterForm;
using tools::TFreqMeterState;

class FreqMeterTest : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    hw::Ports().CycleTime = 1000;  // one status read per pass, 1 µs each
  }
  void Clock(sim::TLine line, uint64_t periodNs, uint64_t highNs) {
    bench->AddSource(std::make_shared<sim::TClockSource>(line, periodNs, highNs));
  }
  uint16_t Status() const { return static_cast<uint16_t>(hw::Ports().LptBase + 1); }
  TFreqMeterState state;
};

TEST(FrequencyOfTest, WholeHertzIn64Bits) {
  struct TCase {
    uint64_t samples;
    uint32_t cycleTime, hz;
  };
  for (const auto& c :
       {TCase{1000, 1000, 1000}, TCase{10, 1000, 100000}, TCase{3, 1000, 333333},
        TCase{1000000, 1000, 1}, TCase{2000000, 1000, 0},  // 0.5 Hz: halves go to even
        TCase{3000000, 1000, 0},
        // 5 s: past the 32-bit product of nanoseconds, still measured
        TCase{1000000, 5000, 0}, TCase{600000, 5000, 0}, TCase{300000, 5000, 1}, TCase{0, 1000, 0},
        TCase{1000, 0, 0}})
    EXPECT_EQ(tools::FrequencyOf(c.samples, c.cycleTime), c.hz) << c.samples << " " << c.cycleTime;
}

TEST(FreqMeterStateTest, AverageRestartsAfter100) {
  TFreqMeterState s;
  EXPECT_EQ(s.DisplayText(), " 0 Hz");
  for (int i = 0; i < 100; ++i) s.Add(1000);
  EXPECT_EQ(s.FreqCount, 100);
  EXPECT_EQ(s.DisplayText(), " 1000.00 Hz");
  s.Add(10);
  EXPECT_EQ(s.FreqCount, 1);
  EXPECT_EQ(s.DisplayText(), " 10.00 Hz");
  s.Add(15);
  EXPECT_EQ(s.DisplayText(), " 12.50 Hz");
}

TEST_F(FreqMeterTest, SquareWaveOfAThousandSamples) {
  // In3 toggles at 1 kHz; In1, In2 and In4 at other rates must not count.
  Clock(sim::TLine::In3, 1000000, 500000);
  Clock(sim::TLine::In1, 70000, 35000);
  Clock(sim::TLine::In2, 30000, 10000);
  Clock(sim::TLine::In4, 50000, 20000);
  TFreqMeterForm form(state);
  form.FormCreate();
  EXPECT_EQ(state.InputMask, 0x80);
  form.InputComboBoxChange(2);  // "Input3-2"
  EXPECT_EQ(state.InputMask, 0x20);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(tools::MeasureOnce(state, Status(), 1000, [] { return true; }), 1000);
  form.Timer1Timer();
  EXPECT_EQ(form.DisplayText, " 1000.00 Hz");
}

TEST_F(FreqMeterTest, CutShortRecordingsContributeNothing) {
  Clock(sim::TLine::In1, 1000000, 500000);
  // The stop button in the middle of a recording.
  bench->PressStopAt(bench->Now() + 1200000);
  EXPECT_EQ(tools::MeasureOnce(state, Status(), 1000, [] { return true; }), -1);
  EXPECT_EQ(state.FreqCount, 0);
  bench->ReleaseStop();
  // A silent input, and a stop request: heard within one check interval.
  bench->ClearSources();
  int asked = 0;
  const uint64_t t0 = bench->Now();
  const auto r = tools::RecordLevelChanges(Status(), 0x40, [&] { return ++asked < 3; });
  EXPECT_LT(r.Changes, 4);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(bench->Now() - t0, 3u * tools::kKeepGoingInterval * 1000);
  EXPECT_EQ(state.FreqCount, 0);
}

TEST_F(FreqMeterTest, BenchSourcesReadWithinHalfAPercent) {
  TFreqMeterForm form(state);
  form.FormCreate();
  for (const double hz : {10.0, 1000.0, 100000.0}) {
    bench->ClearSources();
    const auto period = static_cast<uint64_t>(1e9 / hz);
    Clock(sim::TLine::In1, period, period / 4);
    const uint64_t t0 = bench->Now();
    const uint64_t n = form.RunHere([&] { return state.FreqCount < 10; });
    EXPECT_GE(n, 10u);
    const double average = static_cast<double>(state.FreqSum) / state.FreqCount;
    EXPECT_NEAR(average, hz, hz * 0.005) << form.DisplayText;
    EXPECT_EQ(form.DisplayText, state.DisplayText());
    EXPECT_GT(bench->Now() - t0, 200000000u);  // the supply's settling came first
    EXPECT_FALSE(bench->Level(sim::TLine::Power));
    EXPECT_TRUE(form.InputComboBoxEnabled);
  }
}

TEST_F(FreqMeterTest, ThreadStartsMeasuresAndStopsEvenOnASilentInput) {
  std::mutex m;
  std::vector<std::function<void()>> ui;
  TFreqMeterForm form(state);
  form.PostToUi = [&](std::function<void()> w) {
    std::lock_guard lock(m);
    ui.push_back(std::move(w));
  };
  form.FormCreate();
  Clock(sim::TLine::In1, 100000, 50000);
  form.StatusBtnClick();
  EXPECT_TRUE(form.Timer1Enabled);
  EXPECT_FALSE(form.InputComboBoxEnabled);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (state.FreqCount < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  form.Timer1Timer();
  EXPECT_EQ(form.DisplayText, " 10000.00 Hz");
  form.StatusBtnClick();
  form.WaitForThread();
  for (auto& w : ui) w();
  ui.clear();
  EXPECT_FALSE(form.Timer1Enabled);
  EXPECT_TRUE(form.InputComboBoxEnabled);
  EXPECT_FALSE(form.StatusBtnDown);
  EXPECT_EQ(form.DisplayText, " 10000.00 Hz");  // the last average stays

  // No input change at all: closing the window still ends the thread.
  bench->ClearSources();
  form.StatusBtnClick();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  form.FormClose();
  form.WaitForThread();
  for (auto& w : ui) w();
  EXPECT_FALSE(form.StatusBtnDown);
}

TEST_F(FreqMeterTest, UncalibratedMeterDoesNotStart) {
  hw::Ports().CycleTime = 0;
  TFreqMeterForm form(state);
  form.FormCreate();
  form.StatusBtnClick();
  EXPECT_FALSE(form.ThreadRunning());
  EXPECT_FALSE(state.MeterRunning);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, TFreqMeterForm::kNotCalibrated);
}

}  // namespace
