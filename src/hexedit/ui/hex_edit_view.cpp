#include "hexedit/ui/hex_edit_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>
#include <optional>

namespace hexedit::ui {

QColor ToQColor(TColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont FixedFont(const QString& name, int pointSize) {
  QFont font(name, std::max(pointSize, 1));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  if (!QFontInfo(font).fixedPitch()) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(std::max(pointSize, 1));
  }
  return font;
}

// ---- Canvas ---------------------------------------------------------------------------------

QChar TextCellChar(const QFontMetrics& font, uint8_t byte) {
  const QChar c(static_cast<char16_t>(byte));
  switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:  // the soft hyphen (0xAD) draws nothing unless at a break
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return QChar('.');
    default:
      break;
  }
  if (!font.inFont(c) || font.horizontalAdvance(c) <= 0) return QChar('.');
  return c;
}

TPainterCanvas::TPainterCanvas(QPainter& painter, const QFont& offsetFont, const QFont& hexFont,
                               const QFont& textFont, int textCellWidth)
    : painter_(painter),
      fonts_{&offsetFont, &hexFont, &textFont},
      textCell_(textCellWidth),
      textMetrics_(textFont) {
  for (int i = 0; i < 3; ++i) ascent_[i] = QFontMetrics(*fonts_[i]).ascent();
}

void TPainterCanvas::FillRect(const TPixelRect& r, TColorRef color) {
  painter_.fillRect(r.Left, r.Top, r.Width, r.Height, ToQColor(color));
}

void TPainterCanvas::FrameRect(const TPixelRect& r, TColorRef color) {
  painter_.setPen(ToQColor(color));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(r.Left, r.Top, r.Width - 1, r.Height - 1);
}

void TPainterCanvas::TextOut(int x, int y, TFontRole font, TColorRef color, std::string_view text) {
  const int i = static_cast<int>(font);
  if (i != current_) {
    painter_.setFont(*fonts_[i]);
    current_ = i;
  }
  painter_.setPen(ToQColor(color));
  if (font == TFontRole::Text && textCell_ > 0) {
    // One byte, one cell: a glyph of another width (or of none) cannot shift the rest.
    for (size_t k = 0; k < text.size(); ++k)
      painter_.drawText(QPoint(x + static_cast<int>(k) * textCell_, y + ascent_[i]),
                        QString(TextCellChar(textMetrics_, static_cast<uint8_t>(text[k]))));
    return;
  }
  painter_.drawText(QPoint(x, y + ascent_[i]),
                    QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

// ---- Printing -------------------------------------------------------------------------------

bool PrintBuffer(const THexForm& page, QPrinter& printer) {
  const TBytescope& scope = page.Bytescope1;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QFont font = FixedFont(QString::fromStdString(page.PrintFontName), page.PrintFontSize);
  painter.setFont(font);
  const QFontMetrics fm(font, &printer);
  const int lineHeight = std::max(fm.lineSpacing(), 1);
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  const int perPage = std::max(area.height() / lineHeight, 1);
  const int bpl = scope.BytesPerLine();
  const int64_t lines = std::max<int64_t>((int64_t{scope.DataSize()} + bpl - 1) / bpl, 1);
  const int64_t pages = (lines + perPage - 1) / perPage;
  int64_t from = 1, to = pages;
  if (printer.fromPage() > 0) {
    from = std::max<int64_t>(printer.fromPage(), 1);
    to = std::min<int64_t>(printer.toPage() > 0 ? printer.toPage() : pages, pages);
  }
  for (int64_t p = from; p <= to; ++p) {
    if (p > from) printer.newPage();
    const int64_t first = (p - 1) * perPage;
    const int64_t last = std::min(first + perPage, lines) - 1;
    int y = fm.ascent();
    for (const std::string& line :
         scope.TextLines(static_cast<int32_t>(first), static_cast<int32_t>(last))) {
      painter.drawText(0, y, QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
      y += lineHeight;
    }
  }
  return painter.end();
}

// ---- View -----------------------------------------------------------------------------------

THexEditView::THexEditView(THexForm& page, QWidget* parent)
    : QAbstractScrollArea(parent), page_(page) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::IBeamCursor);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  page.OnInvalidate = [this] { Invalidate(); };
  ApplyFonts();
}

THexEditView::~THexEditView() { page_.OnInvalidate = nullptr; }

void THexEditView::ApplyFonts() {
  auto fontOf = [](const TFontSetting& f) {
    return FixedFont(QString::fromStdString(f.Name), f.Size);
  };
  offsetFont_ = fontOf(page_.OffsetFont);
  hexFont_ = fontOf(page_.HexFont);
  textFont_ = fontOf(page_.TextFont);
  auto advance = [](const QFont& f) {
    const QFontMetrics fm(f);
    int w = 1;
    for (QChar c : QStringLiteral("0123456789ABCDEF")) w = std::max(w, fm.horizontalAdvance(c));
    return w;
  };
  metrics_.OffsetCharWidth = advance(offsetFont_);
  metrics_.HexCharWidth = advance(hexFont_);
  metrics_.TextCharWidth = std::max(advance(textFont_), QFontMetrics(textFont_).averageCharWidth());
  metrics_.LineHeight =
      std::max({QFontMetrics(offsetFont_).height(), QFontMetrics(hexFont_).height(),
                QFontMetrics(textFont_).height()}) +
      1;
  Invalidate();
}

QSize THexEditView::sizeHint() const {
  return QSize(Layout().TotalWidth() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
               20 * metrics_.LineHeight);
}

void THexEditView::Invalidate() {
  UpdateScrollBars();
  viewport()->update();
}

void THexEditView::UpdateScrollBars() {
  TBytescope& scope = Scope();
  const int pageLines = Layout().FullLines(viewport()->height());
  syncing_ = true;
  if (scope.PageLines() != pageLines) scope.SetPageLines(pageLines);
  QScrollBar* v = verticalScrollBar();
  v->setRange(0, std::max(scope.LineCount() - pageLines, 0));
  v->setPageStep(pageLines);
  v->setSingleStep(1);
  v->setValue(scope.TopLine());
  QScrollBar* h = horizontalScrollBar();
  h->setRange(0, std::max(Layout().TotalWidth() - viewport()->width(), 0));
  h->setPageStep(std::max(viewport()->width(), 1));
  h->setSingleStep(std::max(metrics_.HexCharWidth, 1));
  syncing_ = false;
}

void THexEditView::PaintTo(QPainter& painter, const QSize& size) {
  TPainterCanvas canvas(painter, offsetFont_, hexFont_, textFont_, metrics_.TextCharWidth);
  THexPaintRequest request;
  request.ClientWidth = size.width();
  request.ClientHeight = size.height();
  request.ScrollX = horizontalScrollBar()->value();
  request.Focused = hasFocus();
  DrawHexLines(Scope(), page_.Style, metrics_, request, canvas);
}

void THexEditView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  PaintTo(painter, viewport()->size());
}

void THexEditView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void THexEditView::scrollContentsBy(int, int) {
  if (!syncing_ && Scope().TopLine() != verticalScrollBar()->value()) {
    syncing_ = true;
    Scope().SetTopLine(verticalScrollBar()->value());
    syncing_ = false;
  }
  viewport()->update();
}

bool THexEditView::focusNextPrevChild(bool) { return false; }  // Tab switches the column

namespace {

std::optional<TKey> KeyOf(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return TKey::Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return TKey::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return TKey::Enter;
    case Qt::Key_Left:
      return TKey::Left;
    case Qt::Key_Right:
      return TKey::Right;
    case Qt::Key_Up:
      return TKey::Up;
    case Qt::Key_Down:
      return TKey::Down;
    case Qt::Key_Home:
      return TKey::Home;
    case Qt::Key_End:
      return TKey::End;
    case Qt::Key_PageUp:
      return TKey::PageUp;
    case Qt::Key_PageDown:
      return TKey::PageDown;
    case Qt::Key_Insert:
      return TKey::Insert;
    case Qt::Key_Delete:
      return TKey::Delete;
    case Qt::Key_X:
      return TKey::X;
    case Qt::Key_C:
      return TKey::C;
    case Qt::Key_V:
      return TKey::V;
    case Qt::Key_Z:
      return TKey::Z;
    case Qt::Key_Y:
      return TKey::Y;
    default:
      return std::nullopt;
  }
}

unsigned ShiftOf(Qt::KeyboardModifiers m) {
  unsigned s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  return s;
}

}  // namespace

void THexEditView::keyPressEvent(QKeyEvent* event) {
  const auto key = KeyOf(event->key());
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (key && Scope().KeyDown(*key, ShiftOf(mods))) {
    event->accept();
    return;
  }
  const QString text = event->text();
  if (!text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    for (QChar c : text) {
      if (c.unicode() < 32 || c.unicode() > 255) continue;  // keys that type no byte
      Scope().EnterValue(static_cast<char>(c.unicode()));
    }
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void THexEditView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  const auto hit = Layout().HitTest(p.x(), p.y(), horizontalScrollBar()->value());
  Scope().MouseDown(hit.Position, hit.Pane, ShiftOf(event->modifiers()));
}

void THexEditView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  QPoint p = event->position().toPoint();
  // Dragging past the top or the bottom scrolls by a line.
  if (p.y() < 0 && Scope().TopLine() > 0) {
    Scope().SetTopLine(Scope().TopLine() - 1);
    p.setY(0);
  } else if (p.y() >= viewport()->height()) {
    Scope().SetTopLine(Scope().TopLine() + 1);
    p.setY(viewport()->height() - 1);
  }
  const auto hit = Layout().HitTest(p.x(), p.y(), horizontalScrollBar()->value());
  Scope().MouseDrag(hit.Position);
}

void THexEditView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  page_.Enter();
  viewport()->update();
}

void THexEditView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void THexEditView::contextMenuEvent(QContextMenuEvent* event) {
  TBytescope& scope = Scope();
  QMenu menu(this);
  const bool selected = scope.HasSelection();
  auto add = [&](const char* caption, bool enabled, auto&& fn) {
    QAction* a = menu.addAction(QString::fromLatin1(caption));
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, fn);
  };
  if (page_.MenuUndoRedo) {
    add("Undo", scope.CanUndo() && !scope.ReadOnly(), [&scope] { scope.Undo(); });
    add("Redo", scope.CanRedo() && !scope.ReadOnly(), [&scope] { scope.Redo(); });
    menu.addSeparator();
  }
  if (page_.MenuCutCopyPaste) {
    add("Cut", selected && !scope.ReadOnly(), [&scope] { scope.Cut(); });
    add("Copy", selected, [&scope] { scope.Copy(); });
    add("Paste", scope.CanPaste() && !scope.ReadOnly(), [&scope] { scope.Paste(); });
  }
  if (page_.MenuDelete) add("Delete", selected && !scope.ReadOnly(), [&scope] { scope.Delete(); });
  if (page_.MenuCutCopyPaste || page_.MenuDelete) menu.addSeparator();
  if (page_.MenuBytesPerLine) {
    add("Bytes per Line", true, [&scope] { scope.StepBytesPerLine(); });
    menu.addSeparator();
  }
  if (page_.MenuNew) add("New", true, [&scope] { scope.MenuNew(); });
  if (page_.MenuOpen) add("Open", true, [&scope] { scope.MenuOpen(); });
  if (page_.MenuSave) add("Save", true, [&scope] { scope.MenuSave(); });
  if (page_.MenuSaveAs) add("SaveAs", true, [&scope] { scope.MenuSaveAs(); });
  if (page_.MenuNew || page_.MenuOpen || page_.MenuSave || page_.MenuSaveAs) menu.addSeparator();
  // Close may destroy this view with its page: it runs after the menu and this event are
  // done, and only while the view still exists.
  if (page_.MenuClose) {
    QAction* close = menu.addAction(QStringLiteral("Close"));
    if (menu.exec(event->globalPos()) == close)
      QMetaObject::invokeMethod(
          qApp,
          [view = QPointer<THexEditView>(this)] {
            if (view) view->Scope().MenuClose();
          },
          Qt::QueuedConnection);
    return;
  }
  menu.exec(event->globalPos());
}

}  // namespace hexedit::ui
