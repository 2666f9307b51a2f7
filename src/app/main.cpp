#include <cstring>

#include "app/cli/cli.h"
#ifdef VARNIX_GUI
#include "app/ui/gui_session.h"
#endif

int main(int argc, char** argv) {
#ifdef VARNIX_GUI
  // Without a subcommand, or with "gui", the program is the windowed workbench.
  if (argc == 1 || std::strcmp(argv[1], "gui") == 0) return app::ui::RunGui(argc, argv);
#endif
  return app::RunCommandLine(argc, argv);
}
