// The simulated bench's socket: which virtual device sits in it and what its memory
// starts from, and the virtual bus master the emulator answers.
#pragma once

#include <QString>

class QWidget;

namespace sim {
class TBench;
class TSocketStore;
}  // namespace sim

namespace app::ui {

// Asks for a virtual device (or an empty socket) and what its memory starts from: the
// chip the socket kept for that device, an erased chip, or an image file. The chip that
// leaves the socket is kept first. False when cancelled or when the device cannot be made
// (the reason is shown). `store` may be nullptr (nothing is kept).
bool RunSocketDialog(QWidget* parent, sim::TBench& bench, const sim::TSocketStore* store);

// Asks for the master file the emulator's runs on the bench play (or none). False when
// cancelled.
bool RunMasterDialog(QWidget* parent, sim::TBench& bench);

// "Simulated bench, socket: 24C02" and the like, for a status line.
QString SocketText(sim::TBench* bench);

}  // namespace app::ui
