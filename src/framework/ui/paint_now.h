// Painting while the user-interface thread is busy: a device operation or a calibration
// does not return to the event loop, so a window it shows is painted on the spot.
#pragma once

class QWidget;

namespace framework::ui {

// Paints `widget` now. A window just shown is not on the screen until the window system
// exposes it, so its window events (never user input) are let in first, for at most
// half a second.
void PaintNow(QWidget* widget);

// Shows a top-level window and brings it to the front.
void BringUp(QWidget* window);

// Moves a top-level window to the centre of its parent's screen (or the primary one).
void CenterOnScreen(QWidget* window);

// Runs the pending events once: the handler the device operations call between cells.
void ProcessPendingEvents();

}  // namespace framework::ui
