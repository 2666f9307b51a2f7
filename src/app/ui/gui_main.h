#pragma once

namespace app::ui {

// Starts the program with its windows; returns the exit status.
int RunGui(int argc, char** argv);

}  // namespace app::ui
