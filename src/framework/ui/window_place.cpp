#include "framework/ui/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace framework::ui {

platform::TRect PlaceOf(const QWidget* window) {
  const QRect g = window->geometry();
  return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

QRect OnScreen(const QRect& wanted) {
  const QScreen* best = nullptr;
  qint64 bestArea = -1;
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect common = s->availableGeometry().intersected(wanted);
    const qint64 area = common.isEmpty() ? 0 : qint64{common.width()} * common.height();
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  if (bestArea <= 0) best = QGuiApplication::primaryScreen();
  if (!best) return wanted;
  const QRect area = best->availableGeometry();
  QRect r = wanted;
  r.setWidth(std::min(r.width(), area.width()));
  r.setHeight(std::min(r.height(), area.height()));
  r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
  r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
  return r;
}

bool ApplyPlace(QWidget* window, const platform::TRect& place) {
  const QRect wanted(place.Left, place.Top, place.Right - place.Left, place.Bottom - place.Top);
  if (wanted.width() <= 0 || wanted.height() <= 0) return false;
  // The same rectangle as PlaceOf keeps: the client area, not the frame's corner.
  window->setGeometry(OnScreen(wanted));
  return true;
}

}  // namespace framework::ui
