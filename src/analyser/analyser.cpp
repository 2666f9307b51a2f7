#include "analyser/analyser.h"

#include <algorithm>
#include <array>
#include <utility>

#include "analyser/capture.h"
#include "base/convert.h"
#include "base/format.h"
#include "platform/dialogs.h"

namespace analyser {

namespace {

constexpr size_t kBlock = 8;  // entries per element of the first level summary

int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<TInt128>(a) * b / c);
}

}  // namespace

TTimeText FormatTime(int64_t t) {
  TTimeText r;
  const char* unit = "ns";
  if (t < 1000) {
    r.Divisor = 1;
  } else if (t < 1000000) {
    r.Divisor = 1000;
    unit = "us";
  } else if (t < 1000000000) {
    r.Divisor = 1000000;
    unit = "ms";
  } else {
    r.Divisor = 1000000000;
    unit = "s";
  }
  const float v = static_cast<float>(static_cast<double>(t) / static_cast<double>(r.Divisor));
  r.Text = base::Format("%3.3f", static_cast<double>(v)) + unit;
  return r;
}

TAnalyser::TAnalyser() { Resize(0, 0); }

void TAnalyser::TraceChanged() {
  Total = Trace.Total();
  Start = 0;
  Span = Total;
  SaveZoom();
  HighlightOn = false;
  BuildSummaries();
}

bool TAnalyser::Capture(std::string* problem) {
  const std::string why = BufferSizeProblem(Trace.Count);
  if (!why.empty()) {
    if (problem) *problem = why;
    return false;
  }
  Modified = true;
  CaptureTrace(Trace, FileName, problem);
  if (Trace.Count != 0) {
    TraceChanged();
  } else {
    HighlightOn = false;
    BuildSummaries();
  }
  return true;
}

// ---- geometry ----

void TAnalyser::Resize(int clientWidth, int clientHeight) {
  width_ = std::max(0, clientWidth);
  height_ = std::max(0, clientHeight);
  const int64_t h = base::RoundHalfEven(static_cast<long double>(height_ - 20) / 4);
  int64_t low = 0;
  for (int c = 0; c < 4; ++c) {
    low += h;
    LowY[c] = static_cast<uint16_t>(low);
    HighY[c] = static_cast<uint16_t>(base::RoundHalfEven(low - static_cast<long double>(h) * 0.7L));
  }
}

int64_t TAnalyser::XToTime(int x) const {
  if (Span == 0 || width_ == 0) return Span == 0 ? 0 : Start;
  const double r = static_cast<double>(width_) / static_cast<double>(Span);
  return base::RoundHalfEven(static_cast<uint16_t>(x) / r + static_cast<double>(Start));
}

uint16_t TAnalyser::SampleToX(uint32_t index) const {
  const int64_t t = TimeOfSample(index);
  if (t <= Start) return 0;
  if (Start + Span <= t) return static_cast<uint16_t>(width_);
  return static_cast<uint16_t>(MulDiv(t - Start, width_, Span));
}

// ---- view operations ----

void TAnalyser::Refresh() {
  if (Total > 0 && OnUpdateScrollBar) OnUpdateScrollBar();
  if (OnRepaint) OnRepaint();
}

void TAnalyser::ZoomIn() {
  SaveZoom();
  Start += Span / 4;
  Span /= 2;
  if (Total > 0 && OnUpdateScrollBar) OnUpdateScrollBar();
  if (Span <= 0) Span = 1;
  if (Start > Total) Start = Total - Span;
  if (OnRepaint) OnRepaint();
}

void TAnalyser::ZoomOut() {
  SaveZoom();
  Start -= Span / 2;
  Span *= 2;
  if (Start < 0 || Span > Total) {
    Start = 0;
    Span = Total;
  }
  Refresh();
}

void TAnalyser::ZoomAll() {
  SaveZoom();
  Start = 0;
  Span = Total;
  Refresh();
}

void TAnalyser::ZoomBack() {
  std::swap(Start, PrevStart);
  std::swap(Span, PrevSpan);
  Refresh();
}

void TAnalyser::ScrollLeft() {
  SaveZoom();
  Start -= Span / 16;
  if (Start < 0) Start = 0;
  Refresh();
}

void TAnalyser::ScrollRight() {
  SaveZoom();
  Start += Span / 16;
  if (Start + Span > Total) Start = Total - Span;
  Refresh();
}

void TAnalyser::PageLeft() {
  SaveZoom();
  Start -= Span;
  if (Start < 0) Start = 0;
  Refresh();
}

void TAnalyser::PageRight() {
  SaveZoom();
  Start += Span;
  if (Start + Span > Total) Start = Total - Span;
  Refresh();
}

void TAnalyser::CenterOnMouse() {
  SaveZoom();
  Start = XToTime(MouseX) - Span / 2;
  Refresh();
}

// ---- input ----

void TAnalyser::KeyDown(TKey key) {
  switch (key) {
    case TKey::Up:
      ZoomIn();
      break;
    case TKey::Down:
      ZoomOut();
      break;
    case TKey::End:
      ZoomAll();
      break;
    case TKey::Left:
      ScrollLeft();
      break;
    case TKey::Right:
      ScrollRight();
      break;
    case TKey::PageUp:
      PageLeft();
      break;
    case TKey::PageDown:
      PageRight();
      break;
    case TKey::Home:
      CenterOnMouse();
      break;
    case TKey::Other:
      break;
  }
}

// A drag keeps to the control: positions left of it or beyond it count as its edges.
void TAnalyser::MouseDown(TMouseButton button, int x, int y) {
  FocusIn();
  Dragging = true;
  dragButton_ = button;
  DownX = DragX = std::clamp(x, 0, width_);
  DownY = DragY = y;
}

void TAnalyser::MouseMove(int x, int y) {
  MouseX = x;
  MouseY = y;
  if (Dragging) {
    DragX = std::clamp(x, 0, width_);
    DragY = y;
    if (OnDragBand) OnDragBand();
  }
  if (OnTimeText) OnTimeText(FormatTime(XToTime(std::clamp(MouseX, 0, width_))).Text);
}

void TAnalyser::MouseUp(TMouseButton button, int x, int y) {
  (void)x;
  (void)y;
  if (!Dragging) return;
  Dragging = false;
  if (OnDragBand) OnDragBand();
  if (DownX == DragX) return;
  int64_t t1 = XToTime(DownX), t2 = XToTime(DragX);
  if (t1 > t2) std::swap(t1, t2);
  (void)dragButton_;
  if (button == TMouseButton::Left) {
    SaveZoom();
    Span = t2 - t1;
    Start = t1;
    Refresh();
  } else {
    platform::Dialogs().MessageBox("Information", "Time Measured = " + FormatTime(t2 - t1).Text,
                                   platform::mbOK, platform::TMsgIcon::Information);
    if (OnRepaint) OnRepaint();
  }
}

// ---- painting ----

void TAnalyser::BuildSummaries() {
  summaries_.clear();
  const size_t n =
      std::min<size_t>(static_cast<size_t>(std::max(Trace.Count, 0)), Trace.Data.size());
  const uint8_t* orSrc = Trace.Data.data();
  const uint8_t* andSrc = Trace.Data.data();
  size_t count = n;
  while (count > kBlock) {
    TSummary s;
    const size_t blocks = (count + kBlock - 1) / kBlock;
    s.Or.assign(blocks, 0);
    s.And.assign(blocks, 0xFF);
    for (size_t k = 0; k < count; ++k) {
      s.Or[k / kBlock] |= orSrc[k];
      s.And[k / kBlock] &= andSrc[k];
    }
    summaries_.push_back(std::move(s));
    orSrc = summaries_.back().Or.data();
    andSrc = summaries_.back().And.data();
    count = blocks;
  }
}

void TAnalyser::RangeLevels(int32_t first, int32_t last, uint8_t& orLevels,
                            uint8_t& andLevels) const {
  orLevels = 0;
  andLevels = 0xFF;
  size_t lo = static_cast<size_t>(first), hi = static_cast<size_t>(last) + 1;
  for (int level = -1; lo < hi; ++level) {
    const uint8_t* o = level < 0 ? Trace.Data.data() : summaries_[level].Or.data();
    const uint8_t* a = level < 0 ? Trace.Data.data() : summaries_[level].And.data();
    auto take = [&](size_t k) {
      orLevels |= o[k];
      andLevels &= a[k];
    };
    if (level + 1 >= static_cast<int>(summaries_.size())) {
      for (size_t k = lo; k < hi; ++k) take(k);
      break;
    }
    while (lo < hi && lo % kBlock) take(lo++);
    while (lo < hi && hi % kBlock) take(--hi);
    lo /= kBlock;
    hi /= kBlock;
  }
}

// What Paint draws per row, gathered so that busy columns next to each other become one
// bar and the lines a bar covers are not drawn at all. A one-pixel level line that starts
// in a bar is held back until it is known whether the bar grows over it.
class TAnalyser::TInk {
 public:
  explicit TInk(IAnalyserCanvas& c, const uint16_t* highY, const uint16_t* lowY)
      : c_(c), highY_(highY), lowY_(lowY) {}
  ~TInk() {
    for (int r = 0; r < 4; ++r) Flush(r);
  }
  TInk(const TInk&) = delete;
  TInk& operator=(const TInk&) = delete;

  void Line(int r, int x1, int y1, int x2, int y2, const TPen& pen) {
    TRow& w = rows_[r];
    if (Covered(w, x1, x2, pen)) return;
    ReleaseHeld(w);
    if (w.barX1 >= 0 && y1 == y2 && x2 == x1 + 1 && x1 <= w.barX2 && x1 >= w.barX1) {
      w.held = {x1, y1, x2, y2, pen};
      w.holding = true;
      return;
    }
    c_.Line(x1, y1, x2, y2, pen);
  }
  // Column x of row r holds both levels.
  void Busy(int r, int x, const TPen& pen) {
    TRow& w = rows_[r];
    if (w.barX1 >= 0 && w.barPen == pen && x >= w.barX1 && x <= w.barX2 + 1) {
      w.barX2 = std::max(w.barX2, x);
      if (w.holding && Covered(w, w.held.x1, w.held.x2, w.held.pen)) w.holding = false;
      return;
    }
    Flush(r);
    w.barX1 = w.barX2 = x;
    w.barPen = pen;
  }

 private:
  struct TSegment {
    int x1, y1, x2, y2;
    TPen pen;
  };
  struct TRow {
    int barX1 = -1, barX2 = -1;
    TPen barPen;
    bool holding = false;
    TSegment held{};
  };
  // A bar of a pen at least as wide already draws every pixel of the line.
  static bool Covered(const TRow& w, int x1, int x2, const TPen& pen) {
    return w.barX1 >= 0 && std::min(x1, x2) >= w.barX1 && std::max(x1, x2) <= w.barX2 &&
           (w.barPen == pen || w.barPen.Width >= pen.Width);
  }
  void ReleaseHeld(TRow& w) {
    if (!w.holding) return;
    w.holding = false;
    c_.Line(w.held.x1, w.held.y1, w.held.x2, w.held.y2, w.held.pen);
  }
  void Flush(int r) {
    TRow& w = rows_[r];
    if (w.barX1 >= 0) c_.Bar(w.barX1, highY_[r], w.barX2, lowY_[r], w.barPen);
    w.barX1 = w.barX2 = -1;
    ReleaseHeld(w);
  }

  IAnalyserCanvas& c_;
  const uint16_t* highY_;
  const uint16_t* lowY_;
  std::array<TRow, 4> rows_{};
};

void TAnalyser::DrawEntry(TInk& ink, int32_t i, uint16_t& lastX, uint16_t penY[4]) const {
  const uint16_t x = SampleToX(Trace.Times[i]);
  const bool xMoved = x != lastX;
  TPen pen{kBlue, 1, TPenStyle::Solid};
  if (HighlightOn && HighlightFirst <= i && i <= HighlightLast)
    pen = TPen{kRed, 2, TPenStyle::Solid};
  for (int r = 0; r < 4; ++r) {
    const uint16_t y = (Trace.Data[i] & (0x80 >> r)) ? HighY[r] : LowY[r];
    // An edge in a column whose whole height is drawn already adds nothing (TInk).
    if (y != penY[r]) ink.Line(r, lastX, penY[r], lastX, y, pen);
    if (xMoved) ink.Line(r, lastX, y, x, y, pen);
    penY[r] = y;
  }
  lastX = x;
}

void TAnalyser::Paint(IAnalyserCanvas& c) const {
  const int32_t count = std::min<int32_t>(Trace.Count, static_cast<int32_t>(Trace.Times.size()));
  if (count <= 0) return;
  uint16_t penY[4];
  const TPen grid{kBlack, 1, TPenStyle::Dot};
  for (int r = 0; r < 4; ++r) {
    penY[r] = LowY[r];
    c.Line(0, LowY[r], width_, LowY[r], grid);
  }
  {
    TInk ink(c, HighY, LowY);
    PaintRows(ink, penY, count);
  }
  c.Text(10, LowY[3] + 5, FormatTime(XToTime(0)).Text, false);
  c.Text(width_ - 10, LowY[3] + 5, FormatTime(XToTime(width_)).Text, true);
}

void TAnalyser::PaintRows(TInk& ink, uint16_t penY[4], int32_t count) const {
  uint16_t lastX = 0;
  const uint32_t* times = Trace.Times.data();
  // Entries ending before the view only decide the levels at its left edge.
  int32_t i = static_cast<int32_t>(
      std::partition_point(times, times + count,
                           [&](uint32_t e) { return TimeOfSample(e) < Start; }) -
      times);
  if (i > 0)
    for (int r = 0; r < 4; ++r) penY[r] = (Trace.Data[i - 1] & (0x80 >> r)) ? HighY[r] : LowY[r];
  const int64_t end = Start + Span;
  int32_t perColumn = 1;  // entries the last busy column held: where the next search starts
  while (i < count && TimeOfSample(times[i]) < end) {
    // The entries ending in the column the pen stands in: one vertical line per row. They
    // end before the first time that maps past the column, (t - Start) x W >= (x + 1) x
    // Span; found once per column, then compared as plain 64-bit times.
    int64_t columnEnd = INT64_MAX;
    if (width_ > 0)
      columnEnd = Span > 0
                      ? Start + static_cast<int64_t>(
                                    (static_cast<TInt128>(lastX + 1) * Span + width_ - 1) / width_)
                      : Start + 1;
    auto inColumn = [&](uint32_t e) { return TimeOfSample(e) < columnEnd; };
    int32_t j = i - 1;
    if (inColumn(times[i])) {
      // Galloping out from where the last busy column ended keeps the probes near each
      // other (a column usually holds about as many entries as the one before).
      int32_t lo = i, hi = count;  // times[lo] in the column; hi the first known not to be
      // The first entry past a column as full as the last one.
      const int64_t guess64 = int64_t{i} + perColumn;
      const int32_t guess = guess64 < count ? static_cast<int32_t>(guess64) : count;
      if (guess < count && !inColumn(times[guess])) {
        hi = guess;
        for (int32_t step = 1; hi - step > lo; step *= 2) {
          if (inColumn(times[hi - step])) {
            lo = hi - step;
            break;
          }
          hi -= step;
        }
      } else {
        if (guess < count) lo = guess;
        for (int32_t step = 1; lo + step < hi; step *= 2) {
          if (!inColumn(times[lo + step])) {
            hi = lo + step;
            break;
          }
          lo += step;
        }
      }
      j = static_cast<int32_t>(std::partition_point(times + lo, times + hi, inColumn) - times) - 1;
    }
    if (HighlightOn) {
      if (i < HighlightFirst)
        j = std::min(j, HighlightFirst - 1);
      else if (i <= HighlightLast)
        j = std::min(j, HighlightLast);
    }
    if (j <= i) {
      DrawEntry(ink, i, lastX, penY);
      ++i;
      continue;
    }
    perColumn = j - i + 1;
    // The next column most likely ends as far on again: ask for the memory its search and
    // its level summaries will read while this one's are combined (on a long trace every
    // column's reads are misses otherwise).
    if (const int64_t next = int64_t{j} + 1 + perColumn; next < count) {
      const auto n = static_cast<size_t>(next);
      __builtin_prefetch(times + n);
      __builtin_prefetch(Trace.Data.data() + n);
      size_t k = n;
      for (const TSummary& s : summaries_) {
        k /= kBlock;
        __builtin_prefetch(s.Or.data() + k);
        __builtin_prefetch(s.And.data() + k);
      }
    }
    uint8_t orL, andL;
    RangeLevels(i, j, orL, andL);
    TPen pen{kBlue, 1, TPenStyle::Solid};
    if (HighlightOn && HighlightFirst <= i && i <= HighlightLast)
      pen = TPen{kRed, 2, TPenStyle::Solid};
    for (int r = 0; r < 4; ++r) {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> r);
      const bool high = (orL & bit) || penY[r] == HighY[r];
      const bool low = !(andL & bit) || penY[r] == LowY[r];
      if (high && low) ink.Busy(r, lastX, pen);
      penY[r] = (Trace.Data[j] & bit) ? HighY[r] : LowY[r];
    }
    i = j + 1;
  }
  if (i < count) DrawEntry(ink, i, lastX, penY);
}

std::vector<int> TAnalyser::OverviewMarks(int width) const {
  std::vector<int> marks;
  const int32_t count = std::min<int32_t>(Trace.Count, static_cast<int32_t>(Trace.Times.size()));
  if (Total <= 0 || width <= 0 || count <= 0) return marks;
  const uint32_t* times = Trace.Times.data();
  auto column = [&](uint32_t e) {
    return base::RoundHalfEven(static_cast<long double>(TimeOfSample(e)) * width / Total);
  };
  int32_t lo = 0;
  for (int x = 0; x <= width && lo < count; ++x) {
    const int32_t hi =
        static_cast<int32_t>(std::partition_point(times + lo, times + count,
                                                  [&](uint32_t e) { return column(e) <= x; }) -
                             times);
    if (hi > lo) {
      uint8_t orL, andL;
      RangeLevels(lo, hi - 1, orL, andL);
      if (orL & 0xF0) marks.push_back(x);
    }
    lo = hi;
  }
  return marks;
}

}  // namespace analyser
