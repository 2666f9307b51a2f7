// Where top-level windows open. A place is kept in the settings as the window's client
// rectangle (QWidget::geometry), saved and restored as that same rectangle, so a window
// opens exactly where it was closed whatever frame the window manager puts around it.
// Every place a window is given lies on a screen.
#pragma once

#include <QRect>

#include "platform/settings_store.h"

class QWidget;

namespace framework::ui {

// The place to keep for a window: its client rectangle.
platform::TRect PlaceOf(const QWidget* window);

// `wanted` moved (and if need be shrunk) so it lies inside the available area of the
// screen it overlaps most (the primary screen when it overlaps none).
QRect OnScreen(const QRect& wanted);

// Gives a window a kept place (client rectangle), brought onto a screen. A rectangle of
// no size is ignored (false).
bool ApplyPlace(QWidget* window, const platform::TRect& place);

}  // namespace framework::ui
