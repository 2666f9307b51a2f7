/*
 * Checks hex-view painting and hit testing by drawing into a canvas that records each call as
 * text, then comparing the result with exact command lists. DrawHexLines takes the buffer, a
 * style, the character metrics, and a view of width, height, horizontal scroll and focus. It
 * paints offsets, grouped hex values, text characters, selection fills and caret frames.
 * THexLayout::HitTest maps a pixel back to a byte and a pane. The fixture fixes the colors, an
 * 8-pixel character grid and overwrite mode, so every expected coordinate can be worked out by
 * hand.
 */
#include "hexedit/hex_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "support/fake_dialogs.h"

namespace {

using hexedit::TBytescope;
using hexedit::TPane;

// Writes every command as one line of text.
class TRecordingCanvas final : public hexedit::IHexCanvas {
 public:
  // One entry per canvas call, in call order; the tests compare whole vectors, so the drawing
  // order is part of what is checked.
  std::vector<std::string> commands;

  void FillRect(const hexedit::TPixelRect& r, hexedit::TColorRef c) override {
    commands.push_back(
        base::Format("fill %d,%d,%d,%d #%6.6x", r.Left, r.Top, r.Width, r.Height, c));
  }
  void FrameRect(const hexedit::TPixelRect& r, hexedit::TColorRef c) override {
    commands.push_back(
        base::Format("frame %d,%d,%d,%d #%6.6x", r.Left, r.Top, r.Width, r.Height, c));
  }
  void TextOut(int x, int y, hexedit::TFontRole font, hexedit::TColorRef c,
               std::string_view text) override {
    // Indexed by the TFontRole value, so the enum order must stay offset, hex, text.
    static const char* const kFonts[] = {"offset", "hex", "text"};
    commands.push_back(
        base::Format("text %d,%d %s #%6.6x ", x, y, kFonts[static_cast<int>(font)], c) +
        std::string(text));
  }
};

class HexDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Insert mode is set through a static, so each test resets it rather than inheriting it from
    // an earlier test.
    TBytescope::SetInsertMode(false);
    style.BGColor = 0xFFFFFF;
    style.OffsetColor = 0x000080;
    style.HexColor = 0x000000;
    style.TextColor = 0x008000;
    style.HighLightColor = 0x800000;
    style.HighLightTextColor = 0xFFFFFF;
    style.CaretColor = 0x0000FF;
    // The group gap in the coordinates below depends on this value.
    style.HexGroup = 2;
    metrics = {8, 8, 8, 16};  // every character 8 pixels wide, lines 16 high
  }

  testing_support::TFakeDialogs dialogs;
  TBytescope scope;
  hexedit::THexStyle style;
  hexedit::THexMetrics metrics;
};

TEST_F(HexDrawingTest, LinesWithSelectionAndCaret) {
  scope.TakeContent({0x41, 0x42, 0x00, 0x43, 0xFF, 0x10}, "Untitled1");
  scope.SetBytesPerLine(4);
  scope.GoTo(5);
  scope.SetSelection(true, 1, 4);
  TRecordingCanvas canvas;
  // Offsets "000000:" take 7 characters; groups of two bytes are 4 pixels apart.
  hexedit::DrawHexLines(scope, style, metrics, {300, 40, 0, true}, canvas);
  // Byte 1 starts at 64 + 16 + 8 = 88, byte 2 at 88 + 16 + 8 + 4 = 116 after the group gap, and
  // the text column at 168; in the text column 0x00 and 0x10 print as '.', while 0xFF is passed
  // through unchanged.
  const std::vector<std::string> expected = {
      "fill 0,0,300,40 #FFFFFF",
      "text 4,0 offset #000080 000000:",
      "text 64,0 hex #000000 41",
      "fill 88,0,16,16 #800000",
      "text 88,0 hex #FFFFFF 42",
      "fill 116,0,40,16 #800000",
      "text 116,0 hex #FFFFFF 00 43",
      "text 168,0 text #008000 A",
      "fill 176,0,24,16 #800000",
      "text 176,0 text #FFFFFF B.C",
      "text 4,16 offset #000080 000004:",
      "fill 64,16,16,16 #800000",
      "text 64,16 hex #FFFFFF FF",
      "text 88,16 hex #000000 10",
      "fill 168,16,8,16 #800000",
      "text 168,16 text #FFFFFF \xFF",
      "text 176,16 text #008000 .",
      // The caret: a box in the value column, a frame in the text column.
      "frame 88,16,16,16 #0000FF",
      "frame 176,16,8,16 #000080",
  };
  EXPECT_EQ(canvas.commands, expected);
}

TEST_F(HexDrawingTest, CaretShowsTheModeTheDigitAndTheColumn) {
  scope.TakeContent({0x12, 0x34}, "Untitled1");
  scope.SetBytesPerLine(4);
  // Each case paints a fresh canvas and checks only the last two commands, where the carets are
  // drawn.
  struct TCase {
    bool insert;
    bool typed;  // one digit typed into the byte
    TPane pane;
    bool focused;
    std::vector<std::string> caret;
  } cases[] = {
      {false, false, TPane::Value, true, {"frame 64,0,16,16 #0000FF", "frame 168,0,8,16 #000080"}},
      {true, false, TPane::Value, true, {"fill 64,0,2,16 #0000FF", "frame 168,0,8,16 #000080"}},
      {false, true, TPane::Value, true, {"frame 72,0,8,16 #0000FF", "frame 168,0,8,16 #000080"}},
      {false, false, TPane::Text, true, {"frame 168,0,8,16 #0000FF", "frame 64,0,16,16 #000080"}},
      {true, false, TPane::Value, false, {"frame 64,0,16,16 #0000FF", "frame 168,0,8,16 #000080"}},
  };
  // Focused insert mode gives a 2-pixel bar, one typed digit narrows the box to the second digit
  // at x 72, the text pane swaps which column gets the caret color, and in every case the other
  // pane's frame uses #000080; unfocused insert mode falls back to the box.
  for (const auto& c : cases) {
    TBytescope::SetInsertMode(c.insert);
    scope.SetPane(c.pane);
    scope.GoTo(0);
    if (c.typed) scope.EnterValue('5');
    TRecordingCanvas canvas;
    hexedit::DrawHexLines(scope, style, metrics, {300, 16, 0, c.focused}, canvas);
    ASSERT_GE(canvas.commands.size(), 2u);
    const std::vector<std::string> caret(canvas.commands.end() - 2, canvas.commands.end());
    EXPECT_EQ(caret, c.caret) << "insert " << c.insert << " typed " << c.typed;
  }
}

TEST_F(HexDrawingTest, OnlyTheLinesInViewAreDrawn) {
  // Just under 16 MiB, so offsets still fit six digits; the 24-pixel view holds one and a half
  // lines, and the partial line is drawn too.
  ASSERT_TRUE(scope.SetDataSize((int64_t{16} << 20) - 1));
  scope.SetBytesPerLine(16);
  scope.SetPageLines(2);
  scope.GoTo(0x800000);
  const int32_t top = scope.TopLine();
  TRecordingCanvas canvas;
  hexedit::DrawHexLines(scope, style, metrics, {600, 24, 0, true}, canvas);
  std::vector<std::string> offsets;
  for (const auto& c : canvas.commands)
    if (c.find(" offset ") != std::string::npos) offsets.push_back(c.substr(c.rfind(' ') + 1));
  EXPECT_EQ(offsets, (std::vector<std::string>{scope.OffsetText(top) + ":",
                                               scope.OffsetText(top + 1) + ":"}));
  // The caret's line is the second of the two drawn, so TopLine lies one line above 0x800000.
  EXPECT_EQ(scope.OffsetText(top + 1), "800000");
}

TEST_F(HexDrawingTest, HorizontalScrollShiftsEveryColumn) {
  scope.TakeContent({0x41}, "Untitled1");
  TRecordingCanvas canvas;
  // A scroll of 30 moves the offset from x 4 to -26 and byte 0 from 64 to 34.
  hexedit::DrawHexLines(scope, style, metrics, {100, 16, 30, true}, canvas);
  EXPECT_EQ(canvas.commands[1], "text -26,0 offset #000080 000000:");
  EXPECT_EQ(canvas.commands[2], "text 34,0 hex #000000 41");
}

TEST_F(HexDrawingTest, HitTestMapsPointsToBytesAndColumns) {
  scope.TakeContent(std::vector<uint8_t>(10, 0), "Untitled1");
  scope.SetBytesPerLine(4);
  // Built once from the buffer, style and metrics; the scroll is passed on each call.
  const hexedit::THexLayout layout(scope, style, metrics);
  struct TCase {
    int x, y, scrollX;
    int64_t position;
    TPane pane;
  } cases[] = {
      {0, 0, 0, 0, TPane::Value},     // the offset column: first byte of the line
      {70, 0, 0, 0, TPane::Value},    // inside byte 0
      {110, 0, 0, 2, TPane::Value},   // past the middle of the gap after byte 1
      {150, 20, 0, 7, TPane::Value},  // line 1, last byte
      {169, 0, 0, 0, TPane::Text},    // the text column
      {178, 16, 0, 5, TPane::Text},  {148, 16, 30, 5, TPane::Text},  // scrolled
      {199, 40, 0, 10, TPane::Text},                                 // past the data: the end
      {300, 0, 0, 3, TPane::Text},                                   // right of the text column
  };
  for (const auto& c : cases) {
    const auto hit = layout.HitTest(c.x, c.y, c.scrollX);
    EXPECT_EQ(hit.Position, c.position) << c.x << "," << c.y;
    EXPECT_EQ(hit.Pane, c.pane) << c.x << "," << c.y;
  }
}

}  // namespace
