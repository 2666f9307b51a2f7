#include "app/ui/gui_session.h"

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "analyser/ui/analyser_window.h"
#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "app/startup.h"
#include "app/ui/app_icon.h"
#include "app/ui/calibrating_window.h"
#include "app/ui/main_window.h"
#include "app/ui/options_dialog.h"
#include "app/ui/qt_dialogs.h"
#include "framework/ui/paint_now.h"
#include "framework/ui/programmer_panel.h"
#include "framework/ui/status_views.h"
#include "framework/ui/window_place.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hexedit/ui/qt_clipboard.h"
#include "hw/driver_loader.h"
#include "hw/ports.h"
#include "platform/app_hooks.h"
#include "platform/dialogs.h"
#include "script/library.h"
#include "script/ui/script_edit_window.h"
#include "sim/bench.h"
#include "tools/ui/tool_windows.h"

namespace app::ui {

// What a script's hex editor and analyser routines reach: the current page of the hex
// editor window and of the analyser window.
class TScriptWindows final : public script::IScriptWindows {
 public:
  TScriptWindows(hexedit::ui::THexEditWindow& hex, analyser::ui::TAnalyserWindow* analyser)
      : hex_(hex), analyser_(analyser) {}
  hexedit::TBytescope* CurrentHexPage() override {
    auto* page = hex_.Model().CurrentPage();
    return page ? &page->Bytescope1 : nullptr;
  }
  void ShowHexEditWindow() override {
    hex_.show();
    hex_.update();
  }
  void HideHexEditWindow() override { hex_.hide(); }
  script::IScriptAnalyserPage* CurrentAnalyserPage() override {
    return analyser_ ? analyser_->Model().CurrentPage() : nullptr;
  }

 private:
  hexedit::ui::THexEditWindow& hex_;
  analyser::ui::TAnalyserWindow* analyser_;
};

// The windows, created in the program's order and destroyed in reverse.
struct TGuiSession::TWindows {
  hexedit::ui::TQtClipboardInstaller clipboard;
  std::unique_ptr<TMainWindow> main;
  std::unique_ptr<hexedit::ui::THexEditWindow> hexEditor;  // the others are the main window's
  std::unique_ptr<script::ui::TScriptEditWindow> scriptEditor;
  std::unique_ptr<TScriptWindows> scriptWindows;
  std::unique_ptr<analyser::ui::TAnalyserWindow> analyser;

  ~TWindows() {
    scriptEditor.reset();  // ends a run still going, then stops reporting to the others
    scriptWindows.reset();
    analyser.reset();
    hexEditor.reset();  // it reports to the main window until it goes
    main.reset();
  }
};

namespace {
// The analyser's capture size lives in its section until the analyser window keeps it.
constexpr const char* kAnalyserSection = "Analyser";
constexpr const char* kCaptureSizeValue = "SizeBuffer";
constexpr int64_t kDefaultCaptureSize = 64000;

void Warn(const std::string& reason) {
  platform::Dialogs().MessageBox("Warning", reason, platform::mbOK,
                                 platform::TMsgIcon::Exclamation);
}

// The Qt side of the process hooks, for as long as the windowed program runs.
struct TQtHooks {
  TQtHooks() { InstallQtHooks(); }
  ~TQtHooks() { RemoveQtHooks(); }
  TQtHooks(const TQtHooks&) = delete;
  TQtHooks& operator=(const TQtHooks&) = delete;
};
}  // namespace

TGuiSession::TGuiSession() = default;

TGuiSession::~TGuiSession() { ShutDown(); }

TMainWindow* TGuiSession::MainWindow() const { return windows_ ? windows_->main.get() : nullptr; }

bool TGuiSession::Start(const TGuiOptions& options, int& exitCode) {
  TCliContext ctx;
  ctx.backend = options.backend;
  ctx.lpt = options.lpt;
  ctx.com = options.com;
  ctx.out = &std::cout;
  ctx.err = &std::cerr;
  std::string reason;
  auto backend = MakeBackend(ctx, reason);
  if (!backend) {
    Warn(reason);
    exitCode = kExitUsage;
    return false;
  }
  if (auto* bench = dynamic_cast<sim::TBench*>(backend.get())) {
    bench->Probe().Enable(false);  // a session can be long; the probe is for tests
  }
  return Start(std::move(backend), options, exitCode);
}

bool TGuiSession::Start(std::unique_ptr<hw::TIoBackend> backend, const TGuiOptions& options,
                        int& exitCode) {
  backend_ = std::move(backend);
  bench_ = dynamic_cast<sim::TBench*>(backend_.get());
  if (bench_) {
    std::string reason;
    if (!PlugBenchSocket(*bench_, options.socket, options.socketImage, reason)) {
      Warn(reason);
      exitCode = kExitUsage;
      return false;
    }
    // The chip left in the socket by the last run comes back.
    socketStore_.emplace(options.socketFolder);
    std::string warning;
    RestoreSocketChip(*bench_, *socketStore_, options.socketImage, options.socketErase, warning);
    if (!warning.empty()) Warn(warning);
  }
  hw::SetIoBackend(backend_.get());
  if (!StartDriver()) {  // the "Warning" box has been shown
    hw::ResetDriverState();
    hw::SetIoBackend(nullptr);
    exitCode = kExitFailed;
    return false;
  }
  started_ = true;

  std::string warning;
  store_.Load(
      options.settingsPath.empty() ? platform::TSettingsStore::DefaultPath() : options.settingsPath,
      &warning);
  if (!warning.empty()) std::cerr << "varnix22: " << warning << "\n";

  // The main window reads the hardware settings while it is created; port names given on
  // the command line then hold for this run.
  windows_ = std::make_unique<TWindows>();
  mainForm_ = std::make_unique<TMainForm>(store_);
  windows_->main = std::make_unique<TMainWindow>(*mainForm_, bench_);
  TMainWindow* main = windows_->main.get();
  // The instruments' windows are the main window's children, created in the program's
  // window order around the others.
  auto* compare = new tools::ui::TCompareWindow(main);
  auto* hexDec = new tools::ui::THexDecWindow(main);
  windows_->hexEditor = std::make_unique<hexedit::ui::THexEditWindow>(&store_, main);
  main->SetHexEditor(windows_->hexEditor.get());
  if (socketStore_) main->SetSocketStore(&*socketStore_);
  windows_->analyser = std::make_unique<analyser::ui::TAnalyserWindow>(&store_, main, bench_);
  main->SetAnalyser(windows_->analyser.get());
  new TOptionsDialog(main);  // reused by every Tools → Options
  const framework::ui::TStatusViews views = framework::ui::InstallStatusViews(main);
  framework::ui::ReadMessageWindowSettings(store_);
  if (!store_.ReadRect(framework::TMessageForm::kSettingsValue) && views.Messages) {
    // No kept place yet: under the main window, not over it.
    const QRect m = main->frameGeometry();
    QRect r = views.Messages->geometry();
    r.moveTo(m.left(), m.bottom() + 40);
    views.Messages->setGeometry(framework::ui::OnScreen(r));
  }
  InstallCalibratingWindow(main);
  auto* hardTest = new tools::ui::THardTestWindow(bench_, main);
  auto* pulseGen = new tools::ui::TPulsGenWindow(main);
  auto* freqMeter = new tools::ui::TFreqMeterWindow(main);
  const auto showTool = [](QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
  };
  main->SetToolHandler("HexDecAction", [hexDec, showTool] { showTool(hexDec); });
  main->SetToolHandler("PulseGenAction", [pulseGen] { pulseGen->exec(); });
  main->SetToolHandler("FreqMeterAction", [freqMeter] { freqMeter->exec(); });
  main->SetToolHandler("HardTestAction", [hardTest] { hardTest->exec(); });
  {
    auto* hex = windows_->hexEditor.get();
    hex->OnCompareFiles = [compare, showTool] { showTool(compare); };
    hex->Model().OnPageEntered = [compare](hexedit::THexForm& page) {
      compare->Model().PickBuffer(&page.Bytescope1);
    };
    hex->Model().OnPageClosing = [compare, hex](hexedit::THexForm& page) {
      compare->Model().ForgetBuffer(&page.Bytescope1);
      if (hex->Model().PageCount() == 1) compare->hide();  // the last page goes
    };
  }
  captureSize_ = static_cast<uint32_t>(
      store_.ReadInteger(kAnalyserSection, kCaptureSizeValue, kDefaultCaptureSize));
  main->SetOptionsHandler([this, main] {
    // The dialog changes the settings new pages take only on OK.
    auto& analyser = windows_->analyser->Model();
    captureSize_ = static_cast<uint32_t>(analyser.BufferSize);
    RunOptionsDialog(main, windows_->hexEditor->Model().Settings, captureSize_);
    analyser.BufferSize = static_cast<int32_t>(captureSize_);
  });
  main->SetEncoderHandler([this] { return windows_->hexEditor->OpenEncoderPage(); });
  // An operation asked for without a calibration is refused with the start-up's reminder,
  // and OK goes on to the options where AutoCalibrate is.
  framework::ui::SetUncalibratedHandler([main] {
    if (platform::Dialogs().MessageBox(
            "Warning", kCalibrateReminder, platform::mbOK | platform::mbCancel,
            platform::TMsgIcon::Exclamation) == platform::TModalResult::Ok)
      if (QAction* action = main->FindAction("OptionsAction")) action->trigger();
  });
  if (bench_) {
    // The running dialog's Stop presses the bench's button; the loop that waits for it
    // lets the window's events in now and then so the press arrives.
    sim::TBench* bench = bench_;
    views.Status->SetBenchStop([bench] { bench->PressStop(); });
    bench->SetBusyPoll([] { framework::ui::ProcessPendingEvents(); });
    platform::SetStopButtonRunHandler(
        [main](const std::string& device) { main->BeforeBenchRun(device); });
  }
  const auto& ports = hw::Ports();
  storedLpt_ = ports.PrinterPort;
  storedCom_ = ports.ComPort;
  ApplyPortNames(options.lpt, options.com);
  runLpt_ = options.lpt;
  runCom_ = options.com;
  // The script editor is the last window made.
  windows_->scriptEditor = std::make_unique<script::ui::TScriptEditWindow>(&store_, main);
  windows_->scriptWindows =
      std::make_unique<TScriptWindows>(*windows_->hexEditor, windows_->analyser.get());
  windows_->scriptEditor->Model().SetWindows(windows_->scriptWindows.get());
  main->SetScriptEditor(windows_->scriptEditor.get());
  if (bench_) AttachBenchAdapter(*bench_);
  exitCode = kExitOk;
  return true;
}

hexedit::ui::THexEditWindow* TGuiSession::HexEditor() const {
  return windows_ ? windows_->hexEditor.get() : nullptr;
}

script::ui::TScriptEditWindow* TGuiSession::ScriptEditor() const {
  return windows_ ? windows_->scriptEditor.get() : nullptr;
}

void TGuiSession::ShutDown() {
  if (!started_) return;
  started_ = false;
  hw::CloseComPort();
  // Names given on the command line were for this run; one chosen in Options is kept.
  auto& ports = hw::Ports();
  if (!runLpt_.empty() && ports.PrinterPort == runLpt_) ports.PrinterPort = storedLpt_;
  if (!runCom_.empty() && ports.ComPort == runCom_) ports.ComPort = storedCom_;
  if (windows_ && windows_->main) {
    if (windows_->analyser)
      captureSize_ = static_cast<uint32_t>(windows_->analyser->Model().BufferSize);
    windows_->main->WriteAllSettings();
    framework::ui::WriteMessageWindowSettings(store_);
    store_.WriteInteger(kAnalyserSection, kCaptureSizeValue, captureSize_);
  }
  std::string warning;
  EndProgram(store_, &warning);
  if (!warning.empty()) std::cerr << "varnix22: " << warning << "\n";
  if (bench_) {
    platform::SetStopButtonRunHandler(nullptr);
    bench_->SetBusyPoll(nullptr);
    std::string reason;
    if (socketStore_ && !KeepSocketChip(*bench_, *socketStore_, reason))
      std::cerr << "varnix22: " << reason << "\n";
  }
  framework::ui::SetUncalibratedHandler(nullptr);
  windows_.reset();
  mainForm_.reset();
  hw::ResetDriverState();
  hw::SetIoBackend(nullptr);
}

// Qt aborts the process when it finds no display; say what to do instead.
bool DisplayReachable(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
    return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  return false;
}

namespace {

// The options of `varnix22 gui`, after Qt's own.
void AddGuiOptions(CLI::App& cli, TGuiOptions& options) {
  cli.add_option("--bench", options.backend, "Port back end: bench, direct or dev");
  cli.add_option("--lpt", options.lpt, "Parallel port name for this run (LPT1..LPT3)");
  cli.add_option("--com", options.com, "Serial port name for this run (COM1..COM4)");
  cli.add_option("--socket", options.socket,
                 "Bench: the virtual device in the socket at start, or \"empty\"");
  cli.add_option("--socket-image", options.socketImage,
                 "Bench: load this binary image into the socket's chip");
  cli.add_flag("--socket-erase", options.socketErase,
               "Bench: start from an erased chip instead of the one the socket kept");
}

}  // namespace

int RunGui(int argc, char** argv) {
  // Help needs no display.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      TGuiOptions unused;
      CLI::App cli{"Varnix 2.2: the windowed workbench", "varnix22 gui"};
      AddGuiOptions(cli, unused);
      std::cout << cli.help();
      return kExitOk;
    }
  }
  if (!DisplayReachable(argc, argv)) {
    std::cerr << "varnix22: no display to open the window on (DISPLAY is not set); the "
                 "subcommands work without one: varnix22 --help\n";
    return kExitUsage;
  }
  // Qt takes its own options (-platform, ...) first; ours follow "gui".
  QApplication application(argc, argv);
  QApplication::setApplicationName(TMainForm::kTitle);
  QApplication::setWindowIcon(AppIcon());
  const TQtHooks hooks;

  TGuiOptions options;
  CLI::App cli{"Varnix 2.2: the windowed workbench", "varnix22 gui"};
  AddGuiOptions(cli, options);
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 2; --i) args.emplace_back(argv[i]);  // CLI11 takes them reversed
  try {
    cli.parse(args);
  } catch (const CLI::ParseError& e) {
    const int status = cli.exit(e);
    return status == 0 ? kExitOk : kExitUsage;
  }

  int exitCode = kExitOk;
  TGuiSession session;
  if (!session.Start(options, exitCode)) return exitCode;
  session.MainWindow()->show();
  // For the start-up benchmark: the whole program start, then straight out again.
  if (std::getenv("VARNIX_QUIT_WHEN_SHOWN"))
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
  exitCode = application.exec();
  session.ShutDown();
  return exitCode;
}

}  // namespace app::ui
