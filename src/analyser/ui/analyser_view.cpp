#include "analyser/ui/analyser_view.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace analyser::ui {

namespace {

class TQtCanvas final : public IAnalyserCanvas {
 public:
  explicit TQtCanvas(QPainter& p) : p_(p) {}
  void Line(int x1, int y1, int x2, int y2, const TPen& pen) override {
    if (!(pen == pen_)) {
      p_.setPen(QPen(QtColor(pen.Color), pen.Width,
                     pen.Style == TPenStyle::Dot ? Qt::DotLine : Qt::SolidLine));
      pen_ = pen;
    }
    p_.drawLine(x1, y1, x2, y2);
  }
  void Bar(int x1, int y1, int x2, int y2, const TPen& pen) override {
    // As wide as the columns' vertical lines drawn with this pen would be.
    const int extra = pen.Width > 1 ? pen.Width / 2 : 0;
    p_.fillRect(QRect(QPoint(x1 - extra, std::min(y1, y2)),
                      QPoint(x2 + pen.Width - 1 - extra, std::max(y1, y2))),
                QtColor(pen.Color));
  }
  void Text(int x, int y, std::string_view text, bool rightAligned) override {
    const QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics fm = p_.fontMetrics();
    if (rightAligned) x -= fm.horizontalAdvance(s);
    p_.setPen(Qt::black);
    pen_ = TPen{-1, 0, TPenStyle::Solid};
    p_.drawText(x, y + fm.ascent(), s);
  }

 private:
  QPainter& p_;
  TPen pen_{-1, 0, TPenStyle::Solid};
};

TMouseButton ButtonOf(Qt::MouseButton b) {
  if (b == Qt::LeftButton) return TMouseButton::Left;
  if (b == Qt::MiddleButton) return TMouseButton::Middle;
  return TMouseButton::Right;
}

}  // namespace

QColor QtColor(TColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TAnalyserView::TAnalyserView(TAnalyser& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("Analyser");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);  // the time under the pointer follows every move
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  model_.OnRepaint = [this] { update(); };
  model_.OnDragBand = [this] { update(); };
}

void TAnalyserView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TQtCanvas canvas(p);
  model_.Paint(canvas);
  if (model_.Dragging && model_.DownX != model_.DragX) {
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    const int left = std::min(model_.DownX, model_.DragX);
    p.drawRect(left, 0, std::abs(model_.DragX - model_.DownX), height() - 1);
  }
}

void TAnalyserView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  model_.Resize(width(), height());
}

void TAnalyserView::keyPressEvent(QKeyEvent* event) {
  TKey key = TKey::Other;
  switch (event->key()) {
    case Qt::Key_Up:
      key = TKey::Up;
      break;
    case Qt::Key_Down:
      key = TKey::Down;
      break;
    case Qt::Key_End:
      key = TKey::End;
      break;
    case Qt::Key_Left:
      key = TKey::Left;
      break;
    case Qt::Key_Right:
      key = TKey::Right;
      break;
    case Qt::Key_PageUp:
      key = TKey::PageUp;
      break;
    case Qt::Key_PageDown:
      key = TKey::PageDown;
      break;
    case Qt::Key_Home:
      key = TKey::Home;
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  model_.KeyDown(key);
}

void TAnalyserView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  model_.MouseDown(ButtonOf(event->button()), at.x(), at.y());
}

void TAnalyserView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  model_.MouseMove(at.x(), at.y());
}

void TAnalyserView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  model_.MouseUp(ButtonOf(event->button()), at.x(), at.y());
}

void TAnalyserView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  model_.FocusIn();
}

}  // namespace analyser::ui
