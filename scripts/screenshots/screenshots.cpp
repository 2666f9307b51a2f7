// Starts the windowed program on the simulated bench (with a patterned 24C02 in the
// socket), reads the chip through the programmer panel as a user would, and saves the
// main window, the hex editor with its programmer panel, the message window and the
// options dialog as PNG files.
//   varnix_screenshots OUTPUT_DIR
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "app/ui/gui_session.h"
#include "app/ui/main_window.h"
#include "app/ui/options_dialog.h"
#include "app/ui/qt_dialogs.h"
#include "framework/status.h"
#include "framework/ui/device_chooser.h"
#include "framework/ui/frame_view.h"
#include "framework/ui/programmer_panel.h"
#include "framework/ui/status_views.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hexedit/ui/hex_page_widget.h"
#include "hw/driver_loader.h"

namespace {

void Settle(int ms = 200) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Save(QWidget* w, const QString& file) {
  w->raise();
  Settle();
  const bool ok = w->grab().save(file);
  std::cout << (ok ? "wrote " : "could not write ") << file.toStdString() << "\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: varnix_screenshots OUTPUT_DIR\n";
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  app::ui::InstallQtHooks();
  hw::SetProgramFolder(QCoreApplication::applicationDirPath().toStdString());

  // Calibrated settings of their own, so no reminder waits for a click.
  const std::string dir = QDir::tempPath().toStdString() + "/varnix-shots-" +
                          std::to_string(QCoreApplication::applicationPid());
  QDir().mkpath(QString::fromStdString(dir));
  platform::TSettingsStore store;
  store.Load(dir + "/Varnix2.2.conf", nullptr);
  store.WriteInteger("Controller", "Delay", 500000);
  store.WriteInteger("Controller", "CycleTime", 1000);
  store.Save(nullptr);
  // A chip with text in it, so that every column of the editor shows something.
  const std::string image = dir + "/24c02.bin";
  {
    std::ofstream f(image, std::ios::binary);
    const std::string text =
        "Varnix 2.2 on the simulated bench: a virtual 24C02 read by the "
        "programmer panel. ";
    for (int i = 0; i < 256; ++i) f.put(i < 192 ? text[size_t(i) % text.size()] : char(i));
  }

  app::ui::TGuiOptions options;
  options.backend = "bench";
  options.socket = "24C02";
  options.socketImage = image;
  options.settingsPath = dir + "/Varnix2.2.conf";
  int code = 0;
  auto session = std::make_unique<app::ui::TGuiSession>();
  if (!session->Start(options, code)) return code;
  auto* main = session->MainWindow();
  main->move(20, 20);
  main->show();
  Settle();

  // File → New opens the hex editor with a page; pick 24C02 and press Read.
  main->FindAction("NewAction")->trigger();
  auto* hex = session->HexEditor();
  if (!hex || !hex->CurrentPageWidget()) {
    std::cerr << "no hex editor page\n";
    return 1;
  }
  hex->move(20, 140);
  hex->resize(900, 480);
  hex->show();
  Settle();
  auto* panel = hex->CurrentPageWidget()->Panel();
  auto* box = panel->findChild<framework::ui::TDeviceChooser*>("DeviceFrame1")
                  ->findChild<QComboBox*>("SelectDeviceBox");
  const int i = box->findText("24C02");
  box->setCurrentIndex(i);
  emit box->activated(i);
  Settle();
  panel->FrontView()->findChild<QPushButton*>("ReadBtn")->click();
  Settle(500);
  const auto& lines = framework::MessageForm().MessageList();
  std::cout << "message window: " << (lines.empty() ? "(empty)" : lines.back()) << "\n";

  bool ok = Save(main, out + "/main_window.png");
  ok = Save(hex, out + "/hex_editor.png") && ok;
  framework::MessageForm().Show();
  if (auto* messages = framework::ui::StatusViews().Messages) {
    messages->move(20, 640);
    ok = Save(messages, out + "/message_window.png") && ok;
  }
  // The whole screen, as a user sees the three windows side by side.
  Settle();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    screen->grabWindow(0).save(out + "/screen.png");
    std::cout << "wrote " << (out + "/screen.png").toStdString() << "\n";
  }
  // The options dialog is modal: grab it once it is up, then close it.
  auto* dialog = main->findChild<app::ui::TOptionsDialog*>();
  if (dialog) {
    QTimer::singleShot(300, dialog, [&] {
      ok = Save(dialog, out + "/options_dialog.png") && ok;
      auto* pages = dialog->findChild<QTabWidget*>();
      if (pages) {
        pages->setCurrentIndex(pages->count() - 1);  // the Programmer page
        ok = Save(dialog, out + "/options_programmer.png") && ok;
      }
      dialog->reject();
    });
    main->FindAction("OptionsAction")->trigger();
  }
  session->ShutDown();
  session.reset();
  QDir(QString::fromStdString(dir)).removeRecursively();
  return ok ? 0 : 1;
}
