// The hex editor's text column puts every byte in a cell of its own: a byte whose glyph
// is empty or takes no room shows as ".", and nothing shifts the bytes after it.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "hexedit/ui/hex_edit_view.h"

namespace {

QImage Draw(const std::string& text, const QFont& font, int cell) {
  QImage image(cell * 8, QFontMetrics(font).height() + 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  hexedit::ui::TPainterCanvas canvas(painter, font, font, font, cell);
  canvas.TextOut(0, 0, hexedit::TFontRole::Text, 0x000000, text);
  return image;
}

TEST(HexTextColumn, EveryByteFillsItsOwnCell) {
  const QFont font = hexedit::ui::FixedFont("Courier New", 10);
  const QFontMetrics fm(font);
  // Soft hyphen, DEL, a C1 control: no glyph to see, so the mask character stands in.
  for (const int b : {0xAD, 0x7F, 0x85, 0x9F})
    EXPECT_EQ(hexedit::ui::TextCellChar(fm, static_cast<uint8_t>(b)), QChar('.')) << b;
  for (const int b : {0x41, 0x7E, 0xE9, 0xFF})
    EXPECT_EQ(hexedit::ui::TextCellChar(fm, static_cast<uint8_t>(b)), QChar(char16_t(b))) << b;

  // The byte after a zero-width one sits in its own cell, as after any other byte.
  const int cell = fm.horizontalAdvance('W') + 3;  // wider than the font: cells show
  const std::string softHyphen = std::string("A") + char(0xAD) + "B";
  EXPECT_EQ(Draw(softHyphen, font, cell), Draw("A.B", font, cell));
}

}  // namespace
