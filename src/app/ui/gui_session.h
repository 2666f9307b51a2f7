// The windowed program from start to end: the port back end, the driver, the settings
// store and the windows in their order of creation; at the end every window's settings,
// the hardware settings and the removal of the driver.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/main_form.h"
#include "hw/io_backend.h"
#include "platform/settings_store.h"
#include "sim/socket_store.h"

namespace sim {
class TBench;
}

namespace hexedit::ui {
class THexEditWindow;
}

namespace script::ui {
class TScriptEditWindow;
}

namespace app::ui {

class TMainWindow;

struct TGuiOptions {
  std::string backend;  // "", "bench", "direct" or "dev" ("" picks automatically)
  std::string lpt, com;
  // On the bench: what sits in the socket at start, and its initial memory.
  std::string socket = "24C02";
  std::string socketImage;
  bool socketErase = false;  // an erased chip instead of the one the socket kept
  std::string socketFolder;  // "" = the user's bench folder ($XDG_STATE_HOME/varnix/bench)
  std::string settingsPath;  // "" = the user's settings file
};

class TGuiSession {
 public:
  TGuiSession();
  ~TGuiSession();
  TGuiSession(const TGuiSession&) = delete;
  TGuiSession& operator=(const TGuiSession&) = delete;

  // Runs the program start and creates the windows (only the main window is shown).
  // False when the program has to end; `exitCode` then says how.
  bool Start(const TGuiOptions& options, int& exitCode);
  // The same on a back end the caller made (tests hand in a bench).
  bool Start(std::unique_ptr<hw::TIoBackend> backend, const TGuiOptions& options, int& exitCode);
  // Program end: every window's settings, the main window's, the hardware settings, the
  // store written, the driver removed. Runs once; the destructor runs it if nobody did.
  void ShutDown();

  TMainWindow* MainWindow() const;
  hexedit::ui::THexEditWindow* HexEditor() const;
  script::ui::TScriptEditWindow* ScriptEditor() const;
  sim::TBench* Bench() const { return bench_; }
  // Where the bench's socket keeps its chips (on the bench only).
  const sim::TSocketStore* SocketStore() const { return socketStore_ ? &*socketStore_ : nullptr; }
  platform::TSettingsStore& Settings() { return store_; }

 private:
  struct TWindows;
  std::unique_ptr<hw::TIoBackend> backend_;
  sim::TBench* bench_ = nullptr;
  std::optional<sim::TSocketStore> socketStore_;
  platform::TSettingsStore store_;
  std::unique_ptr<TMainForm> mainForm_;
  std::unique_ptr<TWindows> windows_;
  uint32_t captureSize_ = 64000;
  // The stored port names, and those given for this run only.
  std::string storedLpt_, storedCom_, runLpt_, runCom_;
  bool started_ = false;
};

// `varnix22` and `varnix22 gui [options]`: parses the options, runs the session and the
// message loop; returns the exit status.
int RunGui(int argc, char** argv);

}  // namespace app::ui
