#include "analyser/analyser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_dialogs.h"

namespace {

using analyser::FormatTime;
using analyser::TAnalyser;
using analyser::TKey;
using analyser::TMouseButton;

struct TLine {
  int x1, y1, x2, y2;
  analyser::TPen pen;
  bool operator==(const TLine&) const = default;
};

class TRecordingCanvas final : public analyser::IAnalyserCanvas {
 public:
  void Line(int x1, int y1, int x2, int y2, const analyser::TPen& pen) override {
    lines.push_back({x1, y1, x2, y2, pen});
  }
  void Text(int x, int y, std::string_view text, bool right) override {
    texts.push_back(std::to_string(x) + "," + std::to_string(y) + (right ? "R:" : ":") +
                    std::string(text));
  }
  // Trace lines only (the dotted grid left out).
  std::vector<TLine> Trace() const {
    std::vector<TLine> r;
    for (const auto& l : lines)
      if (l.pen.Style == analyser::TPenStyle::Solid) r.push_back(l);
    return r;
  }
  std::vector<TLine> lines;
  std::vector<std::string> texts;
};

// A control 100 x 120 (rows 25 apart: LowY 25, 50, 75, 100; HighY 8, 32, 58, 82 by
// rounding half to even) over a trace with period 10 ns.
TAnalyser Make(std::vector<uint8_t> data, std::vector<uint32_t> times, int width = 100) {
  TAnalyser a;
  a.Trace.Data = std::move(data);
  a.Trace.Times = std::move(times);
  a.Trace.Count = static_cast<int32_t>(a.Trace.Times.size());
  a.Trace.Header.Period = 10;
  a.TraceChanged();
  a.Resize(width, 120);
  return a;
}

TEST(AnalyserView, RowGeometryRoundsHalvesToEven) {
  TAnalyser a;
  a.Resize(100, 120);
  EXPECT_EQ(std::vector<int>(a.LowY, a.LowY + 4), (std::vector<int>{25, 50, 75, 100}));
  // 25 x 0.7 = 17.5: 7.5 rounds to 8, 32.5 to 32, 57.5 to 58, 82.5 to 82.
  EXPECT_EQ(std::vector<int>(a.HighY, a.HighY + 4), (std::vector<int>{8, 32, 58, 82}));
}

TEST(AnalyserView, FormatTimeUnitsAndSigns) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0.000ns"},         {999, "999.000ns"},     {1500, "1.500us"},
      {2'500'000, "2.500ms"}, {-1200, "-1200.000ns"}, {5'000'000'000, "5.000s"},
      {999'999, "999.999us"}, {1'000'000, "1.000ms"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(FormatTime(t).Text, text) << t;
  EXPECT_EQ(FormatTime(2'500'000).Divisor, 1'000'000);
}

TEST(AnalyserView, CoordinateConversions) {
  TAnalyser a = Make({0x00, 0x80}, {10, 20});  // Total 200 ns
  EXPECT_EQ(a.XToTime(50), 100);
  EXPECT_EQ(a.SampleToX(10), 50);
  EXPECT_EQ(a.SampleToX(0), 0);
  EXPECT_EQ(a.SampleToX(30), 100);  // at or beyond the right edge
  a.Start = 50;
  a.Span = 100;
  EXPECT_EQ(a.SampleToX(10), 50);
  EXPECT_EQ(a.XToTime(0), 50);
  // A trace of one empty run: Span 0, every x is time 0, painting only at x = 0.
  TAnalyser e = Make({0x00}, {0});
  EXPECT_EQ(e.Span, 0);
  for (int x : {0, 1, 50, 100}) EXPECT_EQ(e.XToTime(x), 0) << x;
  TRecordingCanvas c;
  e.Paint(c);
  for (const auto& l : c.Trace()) EXPECT_TRUE(l.x1 == 0 && l.x2 == 0);
}

TEST(AnalyserView, ZoomAndScrollRules) {
  TAnalyser a = Make({0x00, 0x80}, {100, 200});  // Total 2000
  int scrolls = 0, repaints = 0;
  a.OnUpdateScrollBar = [&] { ++scrolls; };
  a.OnRepaint = [&] { ++repaints; };
  a.ZoomIn();
  EXPECT_EQ(a.Start, 500);
  EXPECT_EQ(a.Span, 1000);
  EXPECT_EQ(a.PrevSpan, 2000);
  a.ScrollRight();
  EXPECT_EQ(a.Start, 562);
  a.PageRight();  // would pass the end
  EXPECT_EQ(a.Start, 1000);
  a.PageLeft();
  a.PageLeft();
  EXPECT_EQ(a.Start, 0);
  a.ScrollLeft();
  EXPECT_EQ(a.Start, 0);
  a.ZoomBack();
  EXPECT_EQ(a.Start, 0);
  a.ZoomBack();  // a second ZoomBack returns
  EXPECT_EQ(a.Start, 0);
  a.Start = 1500;
  a.Span = 1500;
  a.ZoomOut();  // would pass the end: the whole trace
  EXPECT_EQ(a.Start, 0);
  EXPECT_EQ(a.Span, 2000);
  a.ZoomAll();
  EXPECT_EQ(scrolls, 10);
  EXPECT_EQ(repaints, 10);
  // Span 1 zoomed in is 1 again.
  a.Span = 1;
  a.Start = 10;
  a.ZoomIn();
  EXPECT_EQ(a.Span, 1);
  EXPECT_EQ(a.Start, 10);
  // Keys.
  a.ZoomAll();
  a.KeyDown(TKey::Up);
  EXPECT_EQ(a.Span, 1000);
  a.KeyDown(TKey::End);
  EXPECT_EQ(a.Span, 2000);
  a.KeyDown(TKey::Other);
  EXPECT_EQ(a.Span, 2000);
}

TEST(AnalyserView, EmptyTraceMovesTheViewButNotTheScrollBar) {
  TAnalyser a;
  a.Resize(100, 120);
  int scrolls = 0;
  a.OnUpdateScrollBar = [&] { ++scrolls; };
  a.Span = 40;
  a.PageRight();
  EXPECT_EQ(a.Start, -40);  // Start + Span > Total = 0
  EXPECT_EQ(scrolls, 0);
  TRecordingCanvas c;
  a.Paint(c);
  EXPECT_TRUE(c.lines.empty());
  EXPECT_TRUE(c.texts.empty());
}

TEST(AnalyserView, CenterOnMouseNearTheLeftEdgePrintsANegativeStart) {
  TAnalyser a = Make({0x00, 0x80}, {100, 200});
  a.MouseMove(10, 5);
  a.KeyDown(TKey::Home);
  EXPECT_EQ(a.Start, 200 - 1000);
  TRecordingCanvas c;
  a.Paint(c);
  ASSERT_EQ(c.texts.size(), 2u);
  EXPECT_EQ(c.texts[0], "10,105:-800.000ns");
  EXPECT_EQ(c.texts[1], "90,105R:1.200us");
}

TEST(AnalyserView, PaintDrawsEdgesAndLevelsOncePerRow) {
  // In1 high from sample 5 to 9, In2 high from sample 10 on; period 10, view 0..200 ns.
  TAnalyser a = Make({0x00, 0x80, 0x40}, {5, 10, 20});
  TRecordingCanvas c;
  a.Paint(c);
  const analyser::TPen blue{analyser::kBlue, 1, analyser::TPenStyle::Solid};
  const std::vector<TLine> want = {// Entry 0 ends at x 25: every row low.
                                   {0, 25, 25, 25, blue},
                                   {0, 50, 25, 50, blue},
                                   {0, 75, 25, 75, blue},
                                   {0, 100, 25, 100, blue},
                                   // Entry 1: In1 rises at 25, high to 50.
                                   {25, 25, 25, 8, blue},
                                   {25, 8, 50, 8, blue},
                                   {25, 50, 50, 50, blue},
                                   {25, 75, 50, 75, blue},
                                   {25, 100, 50, 100, blue},
                                   // Entry 2 reaches the right edge: In1 falls, In2 rises at 50.
                                   {50, 8, 50, 25, blue},
                                   {50, 25, 100, 25, blue},
                                   {50, 50, 50, 32, blue},
                                   {50, 32, 100, 32, blue},
                                   {50, 75, 100, 75, blue},
                                   {50, 100, 100, 100, blue}};
  EXPECT_EQ(c.Trace(), want);
  ASSERT_EQ(c.lines.size(), want.size() + 4);  // and four dotted grid lines
  EXPECT_EQ(c.lines[0], (TLine{0, 25, 100, 25, {analyser::kBlack, 1, analyser::TPenStyle::Dot}}));
}

TEST(AnalyserView, ManyEdgesInOneColumnDrawOneVerticalLinePerRow) {
  // 10 000 runs of In1 toggling every sample, then a long low run: 100 px over 20 000
  // samples, so the toggles fill 50 columns with ~200 edges each.
  std::vector<uint8_t> d;
  std::vector<uint32_t> t;
  for (uint32_t k = 0; k < 10000; ++k) {
    d.push_back(k % 2 ? 0x80 : 0x00);
    t.push_back(k + 1);
  }
  d.push_back(0x00);
  t.push_back(20000);
  TAnalyser a = Make(d, t);
  TRecordingCanvas c;
  a.Paint(c);
  int verticalIn1 = 0, verticalIn2 = 0;
  std::vector<int> columns;
  for (const auto& l : c.Trace()) {
    if (l.x1 != l.x2) continue;
    if (std::min(l.y1, l.y2) >= 8 && std::max(l.y1, l.y2) <= 25) {
      ++verticalIn1;
      columns.push_back(l.x1);
    }
    if (std::min(l.y1, l.y2) >= 32 && std::max(l.y1, l.y2) <= 50) ++verticalIn2;
  }
  EXPECT_EQ(verticalIn2, 0);
  // One per column, 0..50; never two in the same column.
  std::sort(columns.begin(), columns.end());
  EXPECT_TRUE(std::adjacent_find(columns.begin(), columns.end()) == columns.end());
  EXPECT_GE(verticalIn1, 50);
  EXPECT_LE(verticalIn1, 52);
  // The same picture costs no more for a trace a hundred times as long when zoomed in
  // to the same number of entries.
  EXPECT_LT(c.lines.size(), 700u);
}

TEST(AnalyserView, HighlightedEntriesDrawRedAndWide) {
  TAnalyser a = Make({0x00, 0x80, 0x40}, {5, 10, 20});
  a.HighlightOn = true;
  a.HighlightFirst = a.HighlightLast = 1;
  TRecordingCanvas c;
  a.Paint(c);
  const auto tr = c.Trace();
  for (size_t k = 0; k < tr.size(); ++k) {
    const bool entry1 = k >= 4 && k < 9;
    EXPECT_EQ(tr[k].pen.Color, entry1 ? analyser::kRed : analyser::kBlue) << k;
    EXPECT_EQ(tr[k].pen.Width, entry1 ? 2 : 1) << k;
  }
}

TEST(AnalyserView, DragZoomsMeasuresOrDoesNothing) {
  testing_support::TFakeDialogs dialogs;
  TAnalyser a = Make({0x00, 0x80}, {1'000'000, 2'000'000});  // Total 20 ms
  a.Resize(200, 120);
  int focus = 0, bands = 0;
  std::string timeText;
  a.OnFocus = [&] { ++focus; };
  a.OnDragBand = [&] { ++bands; };
  a.OnTimeText = [&](const std::string& s) { timeText = s; };
  // Left drag from x 150 back to 50: zoom to 5 ms .. 15 ms.
  a.MouseDown(TMouseButton::Left, 150, 10);
  a.MouseMove(50, 10);
  EXPECT_EQ(timeText, "5.000ms");
  a.MouseUp(TMouseButton::Left, 50, 10);
  EXPECT_EQ(a.Start, 5'000'000);
  EXPECT_EQ(a.Span, 10'000'000);
  EXPECT_EQ(a.PrevSpan, 20'000'000);
  EXPECT_EQ(focus, 1);
  EXPECT_EQ(bands, 2);
  // Right drag over 50 px of 10 ms: a measurement, the view stays.
  a.MouseDown(TMouseButton::Right, 20, 10);
  a.MouseMove(70, 10);
  a.MouseUp(TMouseButton::Right, 70, 10);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Time Measured = 2.500ms");
  EXPECT_EQ(dialogs.messages[0].buttons, platform::mbOK);
  EXPECT_EQ(a.Start, 5'000'000);
  // A drag that ends where it began: neither.
  for (auto b : {TMouseButton::Left, TMouseButton::Middle}) {
    a.MouseDown(b, 30, 10);
    a.MouseMove(80, 10);
    a.MouseMove(30, 10);
    a.MouseUp(b, 30, 10);
  }
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(a.Span, 10'000'000);
  EXPECT_FALSE(a.Dragging);
  // Outside the control the drag keeps to its edges.
  a.MouseDown(TMouseButton::Left, -40, 10);
  EXPECT_EQ(a.DownX, 0);
  a.MouseMove(900, 10);
  EXPECT_EQ(a.DragX, 200);
  a.MouseUp(TMouseButton::Left, 900, 10);
  EXPECT_EQ(a.Start, 5'000'000);
  EXPECT_EQ(a.Span, 10'000'000);
}

// Counts commands; busy bars are kept (one command each, as the widget fills them).
class TCountingCanvas final : public analyser::IAnalyserCanvas {
 public:
  void Line(int, int, int, int, const analyser::TPen&) override { ++commands; }
  void Text(int, int, std::string_view, bool) override { ++commands; }
  void Bar(int x1, int y1, int x2, int y2, const analyser::TPen&) override {
    ++commands;
    bars.push_back({x1, y1, x2, y2, {}});
  }
  int64_t commands = 0;
  std::vector<TLine> bars;
};

TEST(AnalyserView, TenMillionEntriesDrawAsManyCommandsAsThePixelsAllow) {
  // Bus-like traffic: runs of 1..8 samples, one input changing per entry.
  TAnalyser a;
  constexpr int32_t kEntries = 10'000'000;
  constexpr int kWidth = 1000;
  auto& t = a.Trace;
  t.Data.resize(kEntries);
  t.Times.resize(kEntries);
  uint32_t at = 0, seed = 1;
  uint8_t level = 0;
  for (int32_t k = 0; k < kEntries; ++k) {
    seed = seed * 1103515245u + 12345u;
    t.Data[k] = level;
    at += 1 + (seed >> 16) % 8;
    t.Times[k] = at;
    level = static_cast<uint8_t>(level ^ (0x10 << ((seed >> 20) % 4)));
  }
  t.Count = kEntries;
  t.Header.Period = 10;
  a.TraceChanged();
  a.Resize(kWidth, 300);

  // Whole trace in view: every row changes in every column, one bar per row across it.
  TCountingCanvas all;
  a.Paint(all);
  EXPECT_LE(all.commands, 4 + 2 + 4 * 3);
  for (int r = 0; r < 4; ++r) {
    bool across = false;
    for (const auto& b : all.bars)
      across |= b.y1 == a.HighY[r] && b.y2 == a.LowY[r] && b.x1 == 0 && b.x2 >= kWidth - 1;
    EXPECT_TRUE(across) << "row " << r;
  }
  // Zoomed to about two entries per pixel: bounded by the width, not the trace.
  a.Span = a.Total / kEntries * 2 * kWidth;
  a.Start = a.Total / 2;
  TCountingCanvas zoomed;
  a.Paint(zoomed);
  EXPECT_GT(zoomed.commands, kWidth);
  EXPECT_LE(zoomed.commands, 6 * kWidth);
}

TEST(AnalyserView, OverviewMarksOnlyEntriesWithAnInputHigh) {
  TAnalyser a = Make({0x00, 0x80, 0x00, 0x10, 0x00}, {10, 20, 50, 60, 100});
  EXPECT_EQ(a.OverviewMarks(100), (std::vector<int>{20, 60}));
  TAnalyser none = Make({0x00, 0x00}, {10, 20});
  EXPECT_TRUE(none.OverviewMarks(100).empty());
}

}  // namespace
