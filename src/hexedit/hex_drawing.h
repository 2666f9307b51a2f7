// The picture of the hex edit control as drawing commands: the widget measures its fonts,
// hands the metrics in, and replays what comes out on its painter; tests read the commands.
// Only the lines in view are looked at, so a paint costs the same for any buffer size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hexedit/bytescope.h"

namespace hexedit {

using TColorRef = int32_t;  // 0x00BBGGRR, as the settings store colours

enum class TFontRole { Offset, Hex, Text };

struct TPixelRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TPixelRect&) const = default;
};

class IHexCanvas {
 public:
  virtual ~IHexCanvas() = default;
  virtual void FillRect(const TPixelRect& r, TColorRef color) = 0;
  virtual void FrameRect(const TPixelRect& r, TColorRef color) = 0;
  // Text with its top-left corner at (x, y), one byte per character (Latin-1).
  virtual void TextOut(int x, int y, TFontRole font, TColorRef color, std::string_view text) = 0;
};

// What the widget measured: the advance of one character of each column's font (the
// fonts are fixed-pitch) and the height of a display line.
struct THexMetrics {
  int OffsetCharWidth = 8;
  int HexCharWidth = 8;
  int TextCharWidth = 8;
  int LineHeight = 16;
};

// The look of the columns that the buffer model does not hold.
struct THexStyle {
  TColorRef BGColor = 0xFFFFFF;
  TColorRef OffsetColor = 0x800000;
  TColorRef HexColor = 0x000000;
  TColorRef TextColor = 0x000000;
  TColorRef HighLightColor = 0x800000;      // navy
  TColorRef HighLightTextColor = 0xFFFFFF;  // white
  TColorRef CaretColor = 0x000000;
  int HexGroup = 1;  // bytes per group in the value column; 0 is ignored
  int HexGap = 4;    // extra pixels between groups
  bool OffsetVisible = true;
  bool HexVisible = true;
  bool TextVisible = true;
  int Margin = 4;  // pixels left of the first column and between columns
};

// Where things are, in pixels of the whole (unscrolled) line.
class THexLayout {
 public:
  THexLayout(const TBytescope& scope, const THexStyle& style, const THexMetrics& metrics);

  int OffsetX() const { return style_.Margin; }
  int HexX() const { return hexX_; }
  int TextX() const { return textX_; }
  int TotalWidth() const { return totalWidth_; }
  int LineHeight() const { return metrics_.LineHeight; }
  // Left edge and width of byte `column` of a line in the value and text columns.
  int ByteX(int column) const;
  int ByteWidth() const { return digits_ * metrics_.HexCharWidth; }
  int TextByteX(int column) const { return textX_ + column * metrics_.TextCharWidth; }
  // Whole lines that fit into a client area of that height (at least 1).
  int FullLines(int clientHeight) const;

  struct THit {
    int64_t Position = 0;
    TPane Pane = TPane::Value;
  };
  // The caret position and pane under a point of the client area; scrollX is the
  // horizontal scroll in pixels. Positions are clamped to 0..DataSize.
  THit HitTest(int x, int y, int scrollX) const;

 private:
  int GroupOf(int column) const { return column / group_; }

  const TBytescope& scope_;
  THexStyle style_;
  THexMetrics metrics_;
  int digits_ = 2;
  int group_ = 1;
  int hexX_ = 0;
  int textX_ = 0;
  int totalWidth_ = 0;
};

struct THexPaintRequest {
  int ClientWidth = 0;
  int ClientHeight = 0;
  int ScrollX = 0;      // pixels scrolled to the right
  bool Focused = true;  // the caret is solid only while the control has the focus
};

// Draws the lines from the model's top line down to the bottom of the client area:
// background, offsets, values and characters, the selection and the caret.
void DrawHexLines(const TBytescope& scope, const THexStyle& style, const THexMetrics& metrics,
                  const THexPaintRequest& request, IHexCanvas& canvas);

}  // namespace hexedit
