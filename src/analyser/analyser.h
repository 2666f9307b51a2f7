// The analyser control TAnalyser without Qt: one trace, the time window shown (Start and
// Span, in ns), the row geometry, navigation, drag-to-zoom, measurement and the picture
// as drawing commands. The widget hands in its size and input events and replays what
// Paint draws; tests read the commands.
//
// Painting cost does not grow with the trace: the first entry in view is found by binary
// search over Times, and where many entries fall into one pixel column each row gets at
// most one vertical line there, found from a summary of the levels over blocks of entries
// (the way waveform viewers stay fast on long captures). Neighbouring columns that are
// busy in a row merge into one busy bar, and level lines inside a bar are left out, so
// the number of drawing commands depends on the width in pixels, not on the trace.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/trace.h"

namespace analyser {

using TColorRef = int32_t;  // 0x00BBGGRR
inline constexpr TColorRef kBlack = 0x000000;
inline constexpr TColorRef kBlue = 0xFF0000;
inline constexpr TColorRef kRed = 0x0000FF;

enum class TPenStyle { Solid, Dot };
struct TPen {
  TColorRef Color = kBlack;
  int Width = 1;
  TPenStyle Style = TPenStyle::Solid;
  bool operator==(const TPen&) const = default;
};

class IAnalyserCanvas {
 public:
  virtual ~IAnalyserCanvas() = default;
  virtual void Line(int x1, int y1, int x2, int y2, const TPen& pen) = 0;
  // Text in the control's font with its top at y; it starts at x, or ends at x when
  // rightAligned.
  virtual void Text(int x, int y, std::string_view text, bool rightAligned) = 0;
  // A busy bar: columns x1..x2 (inclusive) drawn from y1 to y2, where a row changes
  // level more often than there are pixels. Canvases that can fill a rectangle do so in
  // one step; the default draws one vertical line per column.
  virtual void Bar(int x1, int y1, int x2, int y2, const TPen& pen) {
    for (int x = x1; x <= x2; ++x) Line(x, y1, x, y2, pen);
  }
};

// The text of a time and the divisor it was shown with: "%3.3f" of t / divisor (rounded to
// single precision) followed by "ns", "us", "ms" or "s".
struct TTimeText {
  std::string Text;
  int64_t Divisor = 1;
};
TTimeText FormatTime(int64_t t);

enum class TMouseButton { Left, Right, Middle };
enum class TKey { Up, Down, End, Left, Right, PageUp, PageDown, Home, Other };

class TAnalyser {
 public:
  TAnalyser();

  // ---- trace (see trace.h) ----
  TTrace Trace;
  std::string FileName;
  bool Modified = false;
  int64_t Total = 0;
  int64_t Start = 0, Span = 0, PrevStart = 0, PrevSpan = 0;

  int64_t TimeOfSample(uint32_t index) const { return Trace.TimeOfSample(index); }
  void SaveZoom() {
    PrevStart = Start;
    PrevSpan = Span;
  }
  // After the trace was replaced: Start 0, Span = Total, SaveZoom, summaries rebuilt.
  void TraceChanged();
  // Capture with the capacity in Trace.Count (see capture.h). False, and nothing changed,
  // when the capacity is refused (`problem` says why).
  bool Capture(std::string* problem = nullptr);

  // ---- geometry ----
  void Resize(int clientWidth, int clientHeight);
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  uint16_t LowY[4] = {};
  uint16_t HighY[4] = {};

  int64_t XToTime(int x) const;
  uint16_t SampleToX(uint32_t index) const;

  // ---- view operations ----
  void ZoomIn();
  void ZoomOut();
  void ZoomAll();
  void ZoomBack();
  void ScrollLeft();
  void ScrollRight();
  void PageLeft();
  void PageRight();
  void CenterOnMouse();

  // ---- input ----
  void KeyDown(TKey key);
  void MouseDown(TMouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(TMouseButton button, int x, int y);
  void FocusIn() {
    if (OnFocus) OnFocus();
  }
  int MouseX = 0, MouseY = 0;
  bool Dragging = false;
  int DownX = 0, DownY = 0, DragX = 0, DragY = 0;

  // ---- highlight of a decoded item ----
  bool HighlightOn = false;
  int32_t HighlightFirst = 0, HighlightLast = 0;
  std::vector<uint32_t> DecodeIndex;

  // ---- events ----
  std::function<void()> OnFocus;
  std::function<void(const std::string&)> OnTimeText;
  std::function<void()> OnRepaint;          // the control's picture changed
  std::function<void()> OnUpdateScrollBar;  // the owning page refreshes its scroll bar
  std::function<void()> OnDragBand;         // the drag band moved (or went away)

  // ---- painting ----
  void Paint(IAnalyserCanvas& canvas) const;
  // The x offsets (0..width) in an overview strip `width` pixels wide that get a mark:
  // the columns at which some entry with any input high ends. One binary search per
  // column, so the strip costs the same for any trace length.
  std::vector<int> OverviewMarks(int width) const;

 private:
  void Refresh();  // the scroll bar (only while Total > 0), then a repaint
  class TInk;
  void DrawEntry(TInk& ink, int32_t i, uint16_t& lastX, uint16_t penY[4]) const;
  void PaintRows(TInk& ink, uint16_t penY[4], int32_t count) const;
  // The OR and AND of the level bytes of entries first..last (inclusive).
  void RangeLevels(int32_t first, int32_t last, uint8_t& orLevels, uint8_t& andLevels) const;
  void BuildSummaries();

  int width_ = 0, height_ = 0;
  TMouseButton dragButton_ = TMouseButton::Left;
  // Level summaries: level L holds the OR and AND of 8^(L+1) entries per element.
  struct TSummary {
    std::vector<uint8_t> Or, And;
  };
  std::vector<TSummary> summaries_;
};

}  // namespace analyser
