// The hex edit widget: paints the drawing commands of the buffer model with QPainter and
// forwards keys, mouse and scrolling to it. Whatever the buffer's size, a paint only
// reads the lines in view.
#pragma once

#include <QFontMetrics>

#include <QAbstractScrollArea>
#include <QFont>

#include "hexedit/hex_drawing.h"
#include "hexedit/hex_form.h"

class QPainter;
class QPrinter;

namespace hexedit::ui {

QColor ToQColor(TColorRef color);
// A fixed-pitch font for a stored font setting; when the named font is not fixed-pitch
// (or not installed) the system's fixed font of that size stands in.
QFont FixedFont(const QString& name, int pointSize);

// What the text column draws for a byte (Latin-1): the byte's character, or "." when its
// glyph would be empty or take no room in `font` (soft hyphen, controls, combining marks),
// so every byte fills its cell.
QChar TextCellChar(const QFontMetrics& font, uint8_t byte);

// Replays drawing commands on a painter. The text column's characters are placed one to
// a cell of `textCellWidth` pixels, so the caret always sits on its byte.
class TPainterCanvas final : public IHexCanvas {
 public:
  TPainterCanvas(QPainter& painter, const QFont& offsetFont, const QFont& hexFont,
                 const QFont& textFont, int textCellWidth = 0);
  void FillRect(const TPixelRect& r, TColorRef color) override;
  void FrameRect(const TPixelRect& r, TColorRef color) override;
  void TextOut(int x, int y, TFontRole font, TColorRef color, std::string_view text) override;

 private:
  QPainter& painter_;
  const QFont* fonts_[3];
  int ascent_[3];
  int current_ = -1;
  int textCell_;
  QFontMetrics textMetrics_;
};

// Prints the buffer's text lines (offset, values, characters) in the page's print font,
// honouring the printer's page range. Returns false when the printer could not start.
bool PrintBuffer(const THexForm& page, QPrinter& printer);

class THexEditView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // The view shows and edits `page`'s buffer; the page outlives the view.
  explicit THexEditView(THexForm& page, QWidget* parent = nullptr);
  ~THexEditView() override;

  THexForm& Page() { return page_; }
  TBytescope& Scope() { return page_.Bytescope1; }
  const THexMetrics& Metrics() const { return metrics_; }
  // Takes the page's fonts (after its settings changed).
  void ApplyFonts();
  // The model changed: repaint and bring the scroll bars in step.
  void Invalidate();
  // Draws the visible lines on any painter (the widget's paint, grabs, benchmarks).
  void PaintTo(QPainter& painter, const QSize& size);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void UpdateScrollBars();
  THexLayout Layout() const { return THexLayout(page_.Bytescope1, page_.Style, metrics_); }

  THexForm& page_;
  QFont offsetFont_, hexFont_, textFont_;
  THexMetrics metrics_;
  bool syncing_ = false;  // scroll bars being set from the model
};

}  // namespace hexedit::ui
