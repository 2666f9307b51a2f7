// The window part of the program as a module of its own: the varnix22 executable holds
// the Qt-free core and the command line, and loads this module (with Qt and the views)
// only when the window is asked for, so a command-line run does not load Qt at all.
#pragma once

namespace app {

// The module's file, beside the executable (the package's private folder).
inline constexpr char kGuiModuleFile[] = "libvarnix22-gui.so";
// Its one exported entry: runs the windowed program, like main.
inline constexpr char kGuiModuleEntry[] = "varnix_run_gui";
using TGuiModuleEntry = int (*)(int argc, char** argv);

}  // namespace app
