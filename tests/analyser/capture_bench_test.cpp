// A capture on the simulated bench of a master and a memory talking, decoded in the
// analyser window: the decode list gives back the traffic that was played.
#include <gtest/gtest.h>

#include <sstream>

#include "analyser/analyser_form.h"
#include "analyser/bench_source.h"
#include "analyser/capture.h"
#include "sim/bench.h"
#include "support/bench_fixture.h"
#include "support/decode_list.h"
#include "support/fake_dialogs.h"

namespace {

using sim::TBusItem;

}  // namespace

namespace sim {
void PrintTo(const TBusItem& i, std::ostream* os) {
  *os << i.kind << " " << std::hex << i.address << " " << i.data;
}
}  // namespace sim

namespace {

// The traffic as "Addr XX" / "Write XX" / "Read XX".
std::vector<std::string> Played(const std::vector<TBusItem>& items) {
  std::vector<std::string> out;
  char hex[16];
  for (const auto& i : items) {
    std::snprintf(hex, sizeof hex, "%2.2X", i.data);
    out.push_back(i.kind + " " + hex);
  }
  return out;
}

// The instructions of a Microwire decode list: "00004  Start Read", then "Addr  05" and
// "Data  1234" lines.
std::vector<TBusItem> MicrowireItems(const std::vector<std::string>& lines) {
  std::vector<TBusItem> items;
  for (const auto& line : lines) {
    std::istringstream in(line);
    std::string index, word;
    in >> index >> word;
    std::string rest;
    std::getline(in, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    if (word == "Start") {
      items.push_back({rest, 0, 0});
    } else if (!items.empty() && word == "Addr") {
      items.back().address = static_cast<uint32_t>(std::stoul(rest, nullptr, 16));
    } else if (!items.empty() && word == "Data") {
      items.back().data = static_cast<uint32_t>(std::stoul(rest, nullptr, 16));
    }
  }
  return items;
}

class CaptureOnTheBench : public testing_support::BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    hw::Ports().CycleTime = 1000;  // one status read on the bench
  }
  void TearDown() override {
    analyser::RunAnlForm().RunLoop = nullptr;
    BenchTest::TearDown();
  }
  // Captures in the window with the source starting when the loop does.
  analyser::TanlForm& Capture(analyser::TAnalyserForm& f, const std::string& sourceText) {
    analyser::RunAnlForm().RunLoop = [this, sourceText](const std::function<void()>& loop) {
      std::string why;
      ASSERT_TRUE(analyser::StartBenchSource(*bench, sourceText, source, why)) << why;
      loop();
    };
    f.NewCapture();
    return *f.CurrentPage();
  }

  analyser::TBenchSource source;
};

TEST_F(CaptureOnTheBench, MasterWritingAndReadingA24C02DecodesToWhatWasSent) {
  analyser::TAnalyserForm f;
  analyser::TanlForm& page = Capture(f, "i2c:0102A5FF5A00C3");
  EXPECT_TRUE(analyser::RunAnlForm().LastSampling().StopButton);
  ASSERT_GT(page.Analyser.Trace.Count, 100);
  // Every edge the source played is in the trace, one sample (1 µs) resolution: the
  // clock on In1 toggles 2 x 9 times per byte.
  int sclEdges = 0;
  for (int32_t k = 1; k < page.Analyser.Trace.Count; ++k)
    sclEdges += ((page.Analyser.Trace.Data[k] ^ page.Analyser.Trace.Data[k - 1]) & 0x80) != 0;
  EXPECT_GE(sclEdges, static_cast<int>(source.Items.size()) * 18);

  ASSERT_TRUE(page.DeviceFrame1.SelectByName("24C02"));
  page.DeviceFrame1.OnRunClick();
  const auto bytes = testing_support::I2CBusBytes(page.ListBox1.Items);
  EXPECT_EQ(bytes, Played(source.Items));
  // The memory gave back what the master wrote.
  std::vector<std::string> read;
  for (const auto& b : bytes)
    if (b.rfind("Read", 0) == 0) read.push_back(b.substr(5));
  EXPECT_EQ(read, (std::vector<std::string>{"01", "02", "A5", "FF", "5A", "00", "C3"}));
  EXPECT_EQ(page.Analyser.Trace.Header.DeviceCode, "i2cn02");

  // Double-clicking a line highlights the entries that carried it: up to the entry where
  // it was recorded, from the one after the previous line's.
  page.ListBox1.ItemIndex = 3;
  page.ListBox1DblClick();
  EXPECT_TRUE(page.Analyser.HighlightOn);
  EXPECT_EQ(page.Analyser.HighlightFirst, static_cast<int32_t>(page.Analyser.DecodeIndex[2]) + 1);
  EXPECT_EQ(page.Analyser.HighlightLast, static_cast<int32_t>(page.Analyser.DecodeIndex[3]));
  EXPECT_LT(page.Analyser.HighlightFirst, page.Analyser.HighlightLast);
  page.ListBox1.ItemIndex = -1;
  page.Analyser.HighlightOn = false;
  page.ListBox1DblClick();  // no line selected: nothing
  EXPECT_FALSE(page.Analyser.HighlightOn);
}

TEST_F(CaptureOnTheBench, MicrowireHostWithA93C46DecodesToWhatWasSent) {
  analyser::TAnalyserForm f;
  analyser::TanlForm& page = Capture(f, "microwire:1234ABCD0F0F");
  ASSERT_TRUE(page.DeviceFrame1.SelectByName("93C46 x16"));
  page.OnClickRunBtn();
  const auto items = MicrowireItems(page.ListBox1.Items);
  EXPECT_EQ(items, source.Items);
  EXPECT_EQ(items.size(), 8u);  // enable, three writes, three reads, disable
  EXPECT_EQ(page.Analyser.Trace.Header.DeviceCode, "miwi46B");
  EXPECT_TRUE(page.Analyser.Modified);
}

TEST_F(CaptureOnTheBench, ClockSourceSetsTheTimeBase) {
  for (int n = 1; n <= 4; ++n) bench->SetFloatLevel(sim::InLine(n), false);
  analyser::TAnalyserForm f;
  analyser::TanlForm& page = Capture(f, "clock:10000:25:50:In3");
  const auto& t = page.Analyser.Trace;
  // 50 periods of 100 µs, 25 µs high on In3: two runs per period, the last low run is
  // open at the stop.
  ASSERT_EQ(t.Count, 1 + 2 * 50 - 1);
  for (int32_t k = 1; k + 1 < t.Count; ++k) {
    EXPECT_EQ(t.Data[k], k % 2 ? 0x20 : 0x00);
    EXPECT_EQ(t.TimeOfSample(t.Times[k]) - t.TimeOfSample(t.Times[k - 1]), k % 2 ? 25000 : 75000)
        << k;
  }
}

}  // namespace
