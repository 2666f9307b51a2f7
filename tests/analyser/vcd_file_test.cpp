#include "analyser/vcd_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using analyser::DecodeVcd;
using analyser::EncodeVcd;
using analyser::TTrace;

TTrace Make(uint32_t period, std::vector<uint8_t> data, std::vector<uint32_t> times) {
  TTrace t;
  t.Header.Period = period;
  t.Data = std::move(data);
  t.Times = std::move(times);
  t.Count = static_cast<int32_t>(t.Times.size());
  return t;
}

bool Decode(const std::string& text, TTrace& t, const analyser::TChannelMap& map = {},
            std::string* cause = nullptr) {
  hexedit::TFileError e;
  const bool ok = DecodeVcd(text, t, map, e);
  if (cause) *cause = e.Cause + " @" + std::to_string(e.Line);
  return ok;
}

TEST(VcdFile, ExportedTraceReadsBackAsTheSameTrace) {
  // Periods the time scale can say (1000 ns = 1 us) and ones it cannot (500 ns, 1 ns
  // stamps), with and without the empty first run.
  const std::vector<TTrace> traces = {
      Make(1000, {0x00, 0x80, 0xC0, 0x40, 0x00}, {5, 8, 9, 20, 21}),
      Make(500, {0x00, 0x40, 0x50, 0x10}, {0, 3, 7, 10}),
      Make(100, {0x00, 0xF0}, {1, 4}),
  };
  for (const TTrace& t : traces) {
    TTrace in = t;
    in.Header.Input1Name = "SCL";
    in.Header.Input2Name = "SDA";
    const std::string text = EncodeVcd(in);
    TTrace back;
    std::string cause;
    ASSERT_TRUE(Decode(text, back, {}, &cause)) << cause << "\n" << text;
    EXPECT_EQ(back.Data, t.Data) << text;
    EXPECT_EQ(back.Times, t.Times) << text;
    EXPECT_EQ(back.Header.Period, t.Header.Period);
    EXPECT_EQ(back.Header.Input1Name, "SCL");
    EXPECT_EQ(back.Header.Input3Name, "In3");
  }
  EXPECT_NE(EncodeVcd(traces[0]).find("$timescale 1 us $end"), std::string::npos);
  EXPECT_NE(EncodeVcd(traces[1]).find("$timescale 1 ns $end"), std::string::npos);
}

TEST(VcdFile, ForeignDumpWithScopesVectorsAndUnknownValues) {
  // As other tools write it: nested scopes, multi-character identifiers, a vector
  // signal that is ignored, x before the first value, a 1-bit vector, comments.
  const std::string text = R"($date today $end
$timescale 10 us $end
$scope module top $end
$scope module la $end
$var wire 8 bus data[7:0] $end
$var wire 1 %a CLK $end
$var reg 1 %b D0 $end
$upscope $end
$upscope $end
$enddefinitions $end
$comment captured by a probe $end
#0
$dumpvars
x%a
b0 %b
b10101010 bus
$end
#2
1%a
#3
b1 %b
0%a
#5
1%a
#6
)";
  TTrace t;
  std::string cause;
  ASSERT_TRUE(Decode(text, t, {}, &cause)) << cause;
  EXPECT_EQ(t.Header.Period, 10000u);
  EXPECT_EQ(t.Header.Input1Name, "CLK");
  EXPECT_EQ(t.Header.Input2Name, "D0");
  EXPECT_EQ(t.Data, (std::vector<uint8_t>{0x00, 0x80, 0x40, 0xC0}));
  EXPECT_EQ(t.Times, (std::vector<uint32_t>{2, 3, 5, 6}));
  // The same file with the signals given by name, the other way round.
  ASSERT_TRUE(Decode(text, t, {{"top.la.CLK", 2}, {"d0", 1}}, &cause)) << cause;
  EXPECT_EQ(t.Data, (std::vector<uint8_t>{0x00, 0x40, 0x80, 0xC0}));
  EXPECT_EQ(t.Header.Input1Name, "D0");
}

TEST(VcdFile, EdgesCloserThanOneSampleAreKeptApart) {
  // 1 ps time scale, edges 100 ps and 150 ps apart: the period is 1 ns and every change
  // still gets an entry of its own, in order.
  const std::string text =
      "$timescale 1 ps $end\n$var wire 1 ! a $end\n$var wire 1 \" b $end\n"
      "$enddefinitions $end\n#0\n0!\n0\"\n#1000\n1!\n#1100\n1\"\n#1250\n0!\n"
      "#1300\n0\"\n#5000\n";
  TTrace t;
  std::string cause;
  ASSERT_TRUE(Decode(text, t, {}, &cause)) << cause;
  EXPECT_EQ(t.Header.Period, 1u);
  EXPECT_EQ(t.Data, (std::vector<uint8_t>{0x00, 0x80, 0xC0, 0x40, 0x00}));
  EXPECT_EQ(t.Times, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST(VcdFile, LongDumpsGetACoarserPeriodSoIndexesFit) {
  // 1 ns stamps 3 ns apart over 20 s: the period grows until the end fits 32 bits.
  const std::string text =
      "$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
      "#0\n0!\n#3\n1!\n#6\n0!\n#20000000000\n";
  TTrace t;
  std::string cause;
  ASSERT_TRUE(Decode(text, t, {}, &cause)) << cause;
  EXPECT_GE(t.Header.Period, 5u);
  EXPECT_EQ(t.Count, 3);
  EXPECT_EQ(t.Data, (std::vector<uint8_t>{0x00, 0x80, 0x00}));
  EXPECT_LT(t.Times[0], t.Times[1]);
  EXPECT_NEAR(static_cast<double>(t.Total()), 2e10, 1e5);
}

TEST(VcdFile, ChangesPast32BitStampsKeepTheirOrder) {
  // Stamps below and beyond 2^32 time-scale units, changes on both sides.
  const std::string text =
      "$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
      "#0\n0!\n#3\n1!\n#5000000000\n0!\n#5000000003\n1!\n#20000000000\n";
  TTrace t;
  std::string cause;
  ASSERT_TRUE(Decode(text, t, {}, &cause)) << cause;
  EXPECT_EQ(t.Data, (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x80}));
  ASSERT_EQ(t.Count, 4);
  for (int k = 1; k < t.Count; ++k) EXPECT_LT(t.Times[k - 1], t.Times[k]);
  EXPECT_NEAR(static_cast<double>(t.Times[1]) * t.Header.Period, 5e9, 1e5);
  EXPECT_NEAR(static_cast<double>(t.Total()), 2e10, 1e5);
}

TEST(VcdFile, StepsBeyond32BitNanosecondsAreCutIntoEqualParts) {
  // A few stamps seconds apart at 1 ns, and a 100 s time scale: each still loads, with
  // every stamp on a sample; and our export of a short trace with a long period reads back.
  const struct {
    std::string text;
    int64_t endNs;
    uint8_t lastLevel;
  } cases[] = {
      {"$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
       "#0\n1!\n#5000000000\n0!\n#15000000000\n",
       15'000'000'000, 0x00},
      {"$timescale 100 s $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
       "#0\n1!\n#1\n0!\n#3\n",
       300'000'000'000, 0x00},
      {EncodeVcd(Make(3'285'527, {0x00, 0x80}, {3, 4295})), int64_t{4295} * 3'285'527, 0x80},
  };
  for (const auto& c : cases) {
    TTrace t;
    std::string cause;
    ASSERT_TRUE(Decode(c.text, t, {}, &cause)) << cause << "\n" << c.text;
    EXPECT_EQ(t.TimeOfSample(t.Times[t.Count - 1]), c.endNs) << c.text;
    EXPECT_EQ(t.Data.back(), c.lastLevel) << c.text;
  }
}

TEST(VcdFile, BadDumpsFailWithAReasonAndLeaveTheTrace) {
  const std::string head = "$timescale 1 ns $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";
  const struct {
    std::string text;
    analyser::TChannelMap map;
    const char* says;
  } cases[] = {
      {"", {}, "no $enddefinitions"},
      {"hello world", {}, "before $enddefinitions"},
      {"$timescale 3 ns $end\n$enddefinitions $end\n", {}, "time scale"},
      {"$var wire 8 ! bus $end\n$enddefinitions $end\n", {}, "no 1-bit signal"},
      {head, {{"SDA", 1}}, "no 1-bit signal named \"SDA\""},
      {head + "#10\n1!\n#5\n", {}, "time goes backwards @6"},
      {head + "#1x\n", {}, "is not a number @4"},
      {head + "#1\n\n1\n", {}, "without an identifier @6"},
      {head + "#1\n1! #2 q!\n", {}, "is not a value change @5"},
      {head + "#1 #123456789012345678901\n", {}, "is not a number @4"},
      {"$var wire 1 ! a\n", {}, "$var without $end"},
  };
  for (const auto& c : cases) {
    TTrace t = Make(7, {0x80}, {3});
    std::string cause;
    EXPECT_FALSE(Decode(c.text, t, c.map, &cause)) << c.text;
    EXPECT_NE(cause.find(c.says), std::string::npos) << cause;
    EXPECT_EQ(t.Header.Period, 7u);
    EXPECT_EQ(t.Count, 1);
  }
}

TEST(VcdFile, ChannelMaps) {
  analyser::TChannelMap map;
  std::string why;
  ASSERT_TRUE(analyser::ParseChannelMap("SCL=In1,SDA=in2", map, why)) << why;
  EXPECT_EQ(map, (analyser::TChannelMap{{"SCL", 1}, {"SDA", 2}}));
  for (const char* bad : {"SCL", "SCL=In5", "=In1", "A=In1,B=IN1", "SCL=Out1"})
    EXPECT_FALSE(analyser::ParseChannelMap(bad, map, why)) << bad;
}

}  // namespace
