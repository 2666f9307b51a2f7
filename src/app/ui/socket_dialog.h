// The simulated bench's socket: which virtual device sits in it, and its initial memory.
#pragma once

#include <QString>

class QWidget;

namespace sim {
class TBench;
}

namespace app::ui {

// Asks for a virtual device (or an empty socket) and an image file, and plugs the choice
// into the bench. False when cancelled or when the device cannot be made (the reason is
// shown).
bool RunSocketDialog(QWidget* parent, sim::TBench& bench);

// "Simulated bench, socket: 24C02" and the like, for a status line.
QString SocketText(sim::TBench* bench);

}  // namespace app::ui
