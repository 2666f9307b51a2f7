#include "app/cli/cli.h"
#ifdef VARNIX_GUI
#include "app/ui/gui_main.h"
#endif

int main(int argc, char** argv) {
#ifdef VARNIX_GUI
  // Without a subcommand the program is the windowed workbench.
  if (argc == 1) return app::ui::RunGui(argc, argv);
#endif
  return app::RunCommandLine(argc, argv);
}
