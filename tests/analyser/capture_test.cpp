#include "analyser/capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "analyser/analyser.h"
#include "hexedit/untitled.h"
#include "hw/ports.h"
#include "platform/priority.h"
#include "sim/bench.h"
#include "sim/sources.h"
#include "support/bench_fixture.h"
#include "support/fake_dialogs.h"

namespace {

using analyser::SampleInputs;
using analyser::TNeverStop;

// A port whose status register plays a list of raw values, then holds the stop button.
class TStatusScript final : public hw::TIoBackend {
 public:
  explicit TStatusScript(std::vector<uint8_t> values) : values_(std::move(values)) {}
  const char* Name() const override { return "script"; }
  uint8_t In(uint16_t) override { return reads_ < values_.size() ? values_[reads_++] : 0x08; }
  void Out(uint16_t, uint8_t) override {}
  void OutWord(uint16_t, uint16_t) override {}
  void DelayLoop(uint32_t) override {}
  int32_t OpenPortFile(const std::string&, std::string*) override { return -1; }
  void ClosePortFile(int32_t) override {}
  bool GetCommState(int32_t, hw::TCommState&) override { return false; }
  bool SetCommState(int32_t, const hw::TCommState&) override { return false; }
  bool UsesRealTime() const override { return false; }
  size_t reads_ = 0;

 private:
  std::vector<uint8_t> values_;
};

// Raw status values: all inputs low reads 0x70 (In2..In4 inverted), In1 high adds 0x80.
constexpr uint8_t kAllLow = 0x70;

struct TLoop {
  analyser::TSampling r;
  std::vector<uint8_t> data;
  std::vector<uint32_t> times;
};

TLoop Sample(std::vector<uint8_t> statuses, int32_t capacity, uint8_t mask = 0xF0,
             uint32_t maxSamples = UINT32_MAX) {
  TStatusScript io(std::move(statuses));
  TLoop l;
  l.data.assign(capacity, 0xEE);
  l.times.assign(capacity, 0xEEEEEEEE);
  l.r = SampleInputs(io, 0x379, mask, l.data.data(), l.times.data(), capacity - 1, TNeverStop{},
                     maxSamples);
  return l;
}

TEST(SampleInputs, PulseOnIn1GivesTwoRunsAndDropsTheOpenOne) {
  // Samples 0..4 low, 5..7 In1 high, then low again until the stop button.
  std::vector<uint8_t> s(5, kAllLow);
  s.insert(s.end(), 3, kAllLow | 0x80);
  s.insert(s.end(), 4, kAllLow);
  const TLoop l = Sample(s, 100);
  EXPECT_TRUE(l.r.StopButton);
  ASSERT_EQ(l.r.Entries, 2);
  EXPECT_EQ(l.data[0], 0x00);
  EXPECT_EQ(l.times[0], 5u);
  EXPECT_EQ(l.data[1], 0x80);
  EXPECT_EQ(l.times[1], 8u);
  EXPECT_EQ(l.r.Samples, 12u);
}

TEST(SampleInputs, FirstSampleNotAllLowStartsWithAnEmptyRun) {
  // Only In2 high: bit 6 reads 0, bit 7 reads 0, bits 5 and 4 read 1.
  const TLoop l = Sample({0x30, 0x30, kAllLow, kAllLow}, 100);
  ASSERT_EQ(l.r.Entries, 2);
  EXPECT_EQ(l.data[0], 0x00);
  EXPECT_EQ(l.times[0], 0u);
  EXPECT_EQ(l.data[1], 0x40);
  EXPECT_EQ(l.times[1], 2u);
}

TEST(SampleInputs, EndsByItselfWhenTheBufferIsFull) {
  // Capacity 3: two completed runs, the third level starts and the loop leaves.
  const TLoop l = Sample({kAllLow, 0xF0, kAllLow, 0xF0, kAllLow, 0xF0}, 3);
  EXPECT_FALSE(l.r.StopButton);
  EXPECT_EQ(l.r.Entries, 2);
  EXPECT_EQ(l.r.Samples, 3u);
  EXPECT_EQ(l.times[0], 1u);
  EXPECT_EQ(l.times[1], 2u);
}

TEST(SampleInputs, SampleCounterNeverWraps) {
  // An adapter whose inputs never move and whose stop button is never pressed: the
  // loop still ends when the next sample index would not fit.
  const TLoop l = Sample(std::vector<uint8_t>(100, kAllLow), 10, 0xF0, 50);
  EXPECT_FALSE(l.r.StopButton);
  EXPECT_EQ(l.r.Samples, 50u);
  EXPECT_EQ(l.r.Entries, 0);
}

TEST(SampleInputs, MaskedInputForTheFrequencyMeter) {
  // Only In3 counts; In1 toggling is ignored. In3 high = bit 5 reads 0.
  const TLoop l = Sample({0x70, 0xF0, 0x50, 0xD0, 0x70, 0x50, 0x70}, 5, 0x20);
  EXPECT_EQ(l.r.Entries, 4);
  EXPECT_EQ(l.data[1], 0x20);
  EXPECT_EQ(l.times[0], 2u);
  EXPECT_EQ(l.times[1], 4u);
  EXPECT_EQ(l.times[2], 5u);
  EXPECT_EQ(l.times[3], 6u);
}

TEST(SampleInputs, StopConditionIsAskedWithTheCompletedRuns) {
  TStatusScript io(std::vector<uint8_t>(100, kAllLow | 0x80));
  std::vector<uint8_t> d(10);
  std::vector<uint32_t> t(10);
  int asked = 0;
  const auto r = SampleInputs(io, 0x379, 0xF0, d.data(), t.data(), 9, [&](int32_t e) {
    ++asked;
    return asked == 7 && e == 1;
  });
  EXPECT_EQ(r.Samples, 7u);
  EXPECT_EQ(r.Entries, 1);
}

class CaptureTest : public testing_support::BenchTest {};

TEST_F(CaptureTest, RunPowersSamplesAtRealTimeAndEndsOnTheStopButton) {
  hw::Ports().CycleTime = 1250;
  for (int n = 1; n <= 4; ++n) bench->SetFloatLevel(sim::InLine(n), false);
  auto source = std::make_shared<sim::TWaveformSource>();
  const uint64_t t0 = bench->Now() + 250'000'000;  // after the 200 ms power-on wait
  source->Square(sim::TLine::In3, t0, 20'000, 30'000, 4);
  bench->AddSource(source);
  bench->PressStopAt(t0 + 400'000);
  std::vector<std::string> seen;
  auto& form = analyser::RunAnlForm();
  form.OnChange = [&] {
    seen.push_back(form.StatusText + (form.Visible ? "+" : "-") + (hw::IsPowerOn() ? "on" : ""));
  };
  analyser::TAnalyser a;
  a.Trace.Count = 1000;
  ASSERT_TRUE(a.Capture());
  form.OnChange = nullptr;
  EXPECT_EQ(seen, (std::vector<std::string>{" Analyser Running...+on", " Ready-on"}));
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(platform::PriorityLog(),
            (std::vector<platform::TPriorityClass>{platform::TPriorityClass::RealTime,
                                                   platform::TPriorityClass::Normal}));
  EXPECT_TRUE(a.Modified);
  EXPECT_TRUE(hexedit::IsUntitledName(a.FileName));
  EXPECT_EQ(a.Trace.Header.Period, 1250u);
  // Four pulses: low, (high, low) x 4, and the last low run is still open at the stop.
  ASSERT_EQ(a.Trace.Count, 8);
  ASSERT_EQ(a.Trace.Data.size(), 8u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(a.Trace.Data[k], k % 2 ? 0x20 : 0x00) << k;
  // A bench sample costs 1 µs: high 20 samples, low 30.
  for (int k = 1; k < 8; ++k)
    EXPECT_EQ(a.Trace.Times[k] - a.Trace.Times[k - 1], k % 2 ? 20u : 30u) << k;
  EXPECT_EQ(a.Start, 0);
  EXPECT_EQ(a.Span, a.Total);
  EXPECT_EQ(a.Total, int64_t{a.Trace.Times[7]} * 1250);
}

TEST_F(CaptureTest, StopHeldAtTheStartLeavesANamedEmptyModifiedTrace) {
  bench->PressStop();
  analyser::TAnalyser a;
  a.Trace.Count = 64000;
  ASSERT_TRUE(a.Capture());
  EXPECT_EQ(a.Trace.Count, 0);
  EXPECT_TRUE(a.Trace.Data.empty());
  EXPECT_TRUE(a.Modified);
  EXPECT_TRUE(hexedit::IsUntitledName(a.FileName));
  EXPECT_EQ(a.Total, 0);
}

TEST_F(CaptureTest, CapacityOutsideTheUsableRangeIsRefusedBeforeAnythingRuns) {
  for (int32_t size : {-5, 0, 1, analyser::kMaxBufferSize + 1}) {
    analyser::TAnalyser a;
    a.Trace.Count = size;
    std::string why;
    EXPECT_FALSE(a.Capture(&why)) << size;
    EXPECT_NE(why.find("Capture buffer size"), std::string::npos) << why;
    EXPECT_FALSE(a.Modified);
    EXPECT_TRUE(a.FileName.empty());
  }
  EXPECT_EQ(dialogs.beeps, 0);
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_TRUE(platform::PriorityLog().empty());
}

}  // namespace
