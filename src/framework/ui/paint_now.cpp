#include "framework/ui/paint_now.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace framework::ui {

namespace {
// Bound on waiting for the window system to expose a window just shown.
constexpr qint64 kExposeLimitMs = 500;
}  // namespace

void PaintNow(QWidget* widget) {
  if (!widget || !widget->isVisible()) return;
  QWindow* window = widget->window()->windowHandle();
  if (window && !window->isExposed()) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!window->isExposed() && elapsed.elapsed() < kExposeLimitMs)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
  widget->repaint();
  // Hands what was drawn to the window system before the caller goes busy again.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BringUp(QWidget* window) {
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  // The offscreen platform (the GUI tests) has no stacking order to change. Elsewhere a
  // window brought up for a result must come in front of the others, not only exist.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    window->raise();
    window->activateWindow();
  }
}

void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CenterOnScreen(QWidget* window) {
  const QScreen* screen = window->parentWidget() ? window->parentWidget()->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect r = window->rect();
  r.moveCenter(screen->availableGeometry().center());
  window->move(r.topLeft());
}

}  // namespace framework::ui
