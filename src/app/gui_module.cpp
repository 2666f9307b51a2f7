// The entry of libvarnix22-gui.so (see gui_module.h). The module carries its own copy of
// the core, linked with its symbols kept local, so nothing in it binds to the copy in
// the executable.
#include "app/gui_module.h"
#include "app/ui/gui_session.h"

extern "C" [[gnu::visibility("default")]] int varnix_run_gui(int argc, char** argv) {
  return app::ui::RunGui(argc, argv);
}

// The name above is the one the executable looks up.
static_assert(sizeof(app::kGuiModuleEntry) == sizeof("varnix_run_gui"));
