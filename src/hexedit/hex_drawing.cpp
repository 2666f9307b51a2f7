/*
 * Turns the model's visible lines into canvas drawing commands and maps points back to byte
 * positions. THexLayout fixes each column's left edge once from the style and metrics, in
 * unscrolled pixels. DrawHexLines clears the client area, builds a layout, and has one
 * TLinePainter draw each visible line's offset, value runs and text runs. It draws the caret last,
 * over them. The painter reads the selection once when it is built and shifts every layout x left
 * by ScrollX.
 */
#include "hexedit/hex_drawing.h"

#include <algorithm>

namespace hexedit {

THexLayout::THexLayout(const TBytescope& scope, const THexStyle& style, const THexMetrics& metrics)
    : scope_(scope), style_(style), metrics_(metrics) {
  digits_ = DigitsPerByte(scope.HexMode());
  // Clamped to 1 so a HexGroup of 0 or less cannot divide by zero in GroupOf.
  group_ = std::max(style.HexGroup, 1);
  const int bpl = scope.BytesPerLine();
  int x = style.Margin;
  if (style.OffsetVisible) {
    // The widest offset is the last line's (a base address can add digits).
    const size_t chars =
        std::max(scope.OffsetText(0).size(), scope.OffsetText(scope.LineCount() - 1).size()) +
        scope.OffsetSeparator().size();
    // The offset column is its widest text plus the separator, followed by one margin.
    x += static_cast<int>(chars) * metrics.OffsetCharWidth + style.Margin;
  }
  hexX_ = x;
  // With Margin 4, offsets hidden, 16 bytes, 2 digits, char width 8, group 4 and gap 4: ByteX(15)
  // = 4 + 15*24 + 3*4 = 376, so textX_ = 376 + 16 + 8 + 4 = 404.
  if (style.HexVisible) x = ByteX(bpl - 1) + ByteWidth() + metrics.HexCharWidth + style.Margin;
  textX_ = x;
  if (style.TextVisible) x += bpl * metrics.TextCharWidth + style.Margin;
  totalWidth_ = x;
}

int THexLayout::ByteX(int column) const {
  // Each byte takes its digits plus one spacing character, and each earlier group boundary adds
  // HexGap. Column 5 with group 4 gives hexX_ + 5*24 + 1*4.
  return hexX_ + column * (ByteWidth() + metrics_.HexCharWidth) + GroupOf(column) * style_.HexGap;
}

int THexLayout::FullLines(int clientHeight) const {
  // Never below 1, even when LineHeight is 0 or the client area is shorter than one line.
  return std::max(clientHeight / std::max(metrics_.LineHeight, 1), 1);
}

THexLayout::THit THexLayout::HitTest(int x, int y, int scrollX) const {
  const int bpl = scope_.BytesPerLine();
  // A negative y counts as the top line; the 64-bit sum keeps line * bpl from overflowing below.
  const int64_t line = int64_t{scope_.TopLine()} + std::max(y, 0) / std::max(LineHeight(), 1);
  const int px = x + scrollX;
  THit hit;
  int column = 0;
  // The text pane owns everything from half a margin before its column, or the whole line when
  // values are hidden.
  if (style_.TextVisible && (!style_.HexVisible || px >= textX_ - style_.Margin / 2)) {
    hit.Pane = TPane::Text;
    // Points left of the text column give zero or a negative column, which the clamp below turns
    // into 0.
    column = (px - textX_) / std::max(metrics_.TextCharWidth, 1);
  } else {
    // The byte whose cell, with half the space after it, holds the point.
    column = bpl - 1;
    // For c = 0 with width 16 and spacing 8 the boundary is the midpoint hexX_ + 20. A point left
    // of hexX_ falls to column 0, and one past every boundary keeps bpl - 1.
    for (int c = 0; c + 1 < bpl; ++c)
      if (px < (ByteX(c) + ByteWidth() + ByteX(c + 1)) / 2) {
        column = c;
        break;
      }
  }
  column = std::clamp(column, 0, bpl - 1);
  // Clamped to DataSize, so a point past the last byte gives the position just after it.
  hit.Position = std::clamp<int64_t>(line * bpl + column, 0, scope_.DataSize());
  return hit;
}

namespace {

class TLinePainter {
 public:
  TLinePainter(const TBytescope& scope, const THexStyle& style, const THexMetrics& metrics,
               const THexLayout& layout, const THexPaintRequest& request, IHexCanvas& canvas)
      : scope_(scope),
        style_(style),
        metrics_(metrics),
        layout_(layout),
        request_(request),
        canvas_(canvas) {
    // selFirst_ 0 and selLast_ -1 form an empty range until the model fills them.
    selected_ = scope.GetSelection(selFirst_, selLast_);
    group_ = std::max(style.HexGroup, 1);
  }

  void Line(int32_t line, int y) {
    const int bpl = scope_.BytesPerLine();
    const int64_t start = int64_t{line} * bpl;
    const int count = static_cast<int>(std::clamp<int64_t>(scope_.DataSize() - start, 0, bpl));
    if (style_.OffsetVisible)
      canvas_.TextOut(X(layout_.OffsetX()), y, TFontRole::Offset, style_.OffsetColor,
                      scope_.OffsetText(line) + scope_.OffsetSeparator());
    if (style_.HexVisible) ValueRuns(start, count, y);
    if (style_.TextVisible) TextRuns(start, count, y);
  }

  void Caret(int firstLine, int lastLine) {
    const int bpl = scope_.BytesPerLine();
    const int32_t caret = scope_.GetCaretPos();
    const int32_t line = caret / bpl;
    // The caret is drawn only when its line is among the painted lines.
    if (line < firstLine || line > lastLine) return;
    const int column = caret % bpl;
    const int y = (line - scope_.TopLine()) * metrics_.LineHeight;
    const int h = metrics_.LineHeight;
    // The cell the next key goes to: in the value column the digit being typed.
    const int hexW = metrics_.HexCharWidth;
    // While DigitCount is above 0 the cell is the next digit. DigitCount 1 with width 8 gives left
    // ByteX + 8 and width 8; at 0 the cell is the whole byte.
    const TPixelRect hexCell{X(layout_.ByteX(column)) + scope_.DigitCount() * hexW, y,
                             scope_.DigitCount() > 0 ? hexW : layout_.ByteWidth(), h};
    const TPixelRect textCell{X(layout_.TextByteX(column)), y, metrics_.TextCharWidth, h};
    const bool inValue = scope_.Pane() == TPane::Value;
    const TPixelRect& active = inValue ? hexCell : textCell;
    const TPixelRect& other = inValue ? textCell : hexCell;
    const bool activeShown = inValue ? style_.HexVisible : style_.TextVisible;
    const bool otherShown = inValue ? style_.TextVisible : style_.HexVisible;
    // Unfocused: a frame. Focused in insert mode: a 2-pixel bar at the cell's left. Otherwise: a
    // frame.
    if (activeShown) {
      if (!request_.Focused)
        canvas_.FrameRect(active, style_.CaretColor);
      else if (TBytescope::InsertMode())
        canvas_.FillRect({active.Left, active.Top, 2, active.Height}, style_.CaretColor);
      else
        canvas_.FrameRect(active, style_.CaretColor);
    }
    // The matching cell in the other pane is framed in the offset colour.
    if (otherShown) canvas_.FrameRect(other, style_.OffsetColor);
  }

 private:
  // Turns unscrolled layout x into client x.
  int X(int x) const { return x - request_.ScrollX; }
  // Both selection ends are included.
  bool Selected(int64_t pos) const { return selected_ && pos >= selFirst_ && pos <= selLast_; }

  // One text per run of bytes of a group that share their selection state.
  void ValueRuns(int64_t start, int count, int y) {
    const uint8_t* d = scope_.Data();
    int c = 0;
    while (c < count) {
      const bool sel = Selected(start + c);
      const int group = c / group_;
      int end = c + 1;
      while (end < count && end / group_ == group && Selected(start + end) == sel) ++end;
      text_.clear();
      for (int k = c; k < end; ++k) {
        // With fixed-pitch glyphs, each space fills the spacing character so the digits stay
        // aligned with ByteX.
        if (k > c) text_ += ' ';
        text_ += scope_.ValueText(d[start + k]);
      }
      const int x = X(layout_.ByteX(c));
      if (sel) {
        // The highlight spans from the first byte's left edge to the last byte's right edge, so
        // the trailing space is not highlighted.
        const int w = layout_.ByteX(end - 1) + layout_.ByteWidth() - layout_.ByteX(c);
        canvas_.FillRect({x, y, w, metrics_.LineHeight}, style_.HighLightColor);
      }
      canvas_.TextOut(x, y, TFontRole::Hex, sel ? style_.HighLightTextColor : style_.HexColor,
                      text_);
      c = end;
    }
  }

  void TextRuns(int64_t start, int count, int y) {
    const uint8_t* d = scope_.Data();
    int c = 0;
    while (c < count) {
      const bool sel = Selected(start + c);
      int end = c + 1;
      while (end < count && Selected(start + end) == sel) ++end;
      text_.clear();
      for (int k = c; k < end; ++k) text_ += scope_.TextChar(d[start + k]);
      const int x = X(layout_.TextByteX(c));
      if (sel)
        canvas_.FillRect({x, y, (end - c) * metrics_.TextCharWidth, metrics_.LineHeight},
                         style_.HighLightColor);
      canvas_.TextOut(x, y, TFontRole::Text, sel ? style_.HighLightTextColor : style_.TextColor,
                      text_);
      c = end;
    }
  }

  const TBytescope& scope_;
  const THexStyle& style_;
  const THexMetrics& metrics_;
  const THexLayout& layout_;
  const THexPaintRequest& request_;
  IHexCanvas& canvas_;
  bool selected_ = false;
  int32_t selFirst_ = 0, selLast_ = -1;
  int group_ = 1;
  // One buffer is reused for every run.
  std::string text_;
};

}  // namespace

void DrawHexLines(const TBytescope& scope, const THexStyle& style, const THexMetrics& metrics,
                  const THexPaintRequest& request, IHexCanvas& canvas) {
  // The background goes first because everything after it draws on top.
  canvas.FillRect({0, 0, request.ClientWidth, request.ClientHeight}, style.BGColor);
  const THexLayout layout(scope, style, metrics);
  const int lineHeight = std::max(metrics.LineHeight, 1);
  // Every line that shows at least partly, and no line past the last.
  const int rows = (std::max(request.ClientHeight, 0) + lineHeight - 1) / lineHeight;
  const int32_t first = scope.TopLine();
  const int32_t last =
      static_cast<int32_t>(std::min<int64_t>(int64_t{first} + rows, scope.LineCount()) - 1);
  TLinePainter painter(scope, style, metrics, layout, request, canvas);
  for (int32_t line = first; line <= last; ++line)
    painter.Line(line, (line - first) * metrics.LineHeight);
  // Drawn after the lines so the caret stays on top of the text and the highlight.
  painter.Caret(first, last);
}

}  // namespace hexedit
