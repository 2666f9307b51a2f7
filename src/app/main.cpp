#include <cstring>

#include "app/cli/cli.h"
#ifdef VARNIX_GUI
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "app/gui_module.h"
#include "hw/driver_loader.h"

namespace {

// The window lives in a module beside the executable, loaded only here: a command-line
// run starts without loading Qt.
int RunGuiModule(int argc, char** argv) {
  const std::string path = hw::ProgramFolder() + "/" + app::kGuiModuleFile;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    // The loader's reason names the file ("...: cannot open shared object file: ...").
    const char* why = dlerror();
    std::fprintf(stderr, "varnix22: the window cannot be started: %s\n",
                 why ? why : (path + ": cannot be loaded").c_str());
    return 1;
  }
  const auto entry = reinterpret_cast<app::TGuiModuleEntry>(dlsym(module, app::kGuiModuleEntry));
  if (!entry) {
    std::fprintf(stderr, "varnix22: the window cannot be started: %s has no entry %s\n",
                 path.c_str(), app::kGuiModuleEntry);
    return 1;
  }
  // The module stays loaded until the process ends (its Qt objects are torn down at exit).
  return entry(argc, argv);
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef VARNIX_GUI
  // Without a subcommand, or with "gui", the program is the windowed workbench.
  if (argc == 1 || std::strcmp(argv[1], "gui") == 0) return RunGuiModule(argc, argv);
#endif
  return app::RunCommandLine(argc, argv);
}
