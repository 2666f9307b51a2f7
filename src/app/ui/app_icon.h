#pragma once

#include <QIcon>

namespace app::ui {

// The program's icon: a chip in a socket, drawn so that no image file has to travel
// with the program.
QIcon AppIcon();

}  // namespace app::ui
