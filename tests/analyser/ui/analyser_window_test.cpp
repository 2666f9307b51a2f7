// The analyser window in the windowed program on the bench: reached from Window ->
// Analyser, a capture run from its command with the bench's stop button pressed from
// the running dialog, a capture of bus traffic decoded in the page's list, .ltf and .vcd
// files routed to it, and the view painting a trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>

#include "analyser/capture.h"
#include "analyser/ltf_file.h"
#include "analyser/ui/analyser_view.h"
#include "analyser/ui/analyser_window.h"
#include "analyser/ui/anl_page_widget.h"
#include "app/ui/gui_session.h"
#include "app/ui/main_window.h"
#include "framework/ui/device_chooser.h"
#include "hw/ports.h"
#include "support/decode_list.h"
#include "support/fake_dialogs.h"

namespace {

namespace fs = std::filesystem;

class AnalyserWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::ResetPortState();
    dir = fs::path(testing::TempDir()) / ("anl-window-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    platform::TSettingsStore store;
    store.Load(Path("Varnix2.2.conf"), nullptr);
    store.WriteInteger("Controller", "Delay", 500000);
    store.WriteInteger("Controller", "CycleTime", 1000);
    ASSERT_TRUE(store.Save(nullptr));
    options.backend = "bench";
    options.socket = "empty";
    options.settingsPath = Path("Varnix2.2.conf");
    session = std::make_unique<app::ui::TGuiSession>();
    int code = -1;
    ASSERT_TRUE(session->Start(options, code));
    main = session->MainWindow();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* a = qobject_cast<analyser::ui::TAnalyserWindow*>(w)) window = a;
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  testing_support::TFakeDialogs dialogs;
  fs::path dir;
  app::ui::TGuiOptions options;
  std::unique_ptr<app::ui::TGuiSession> session;
  app::ui::TMainWindow* main = nullptr;
  analyser::ui::TAnalyserWindow* window = nullptr;
};

TEST_F(AnalyserWindowTest, ReachedFromTheMainWindowWithItsCommandsOnTheToolBar) {
  QAction* toggle = main->FindAction("AnalyserAction");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(window->isVisible());
  toggle->trigger();
  EXPECT_TRUE(window->isVisible());
  auto* bar = main->findChild<QToolBar*>("AnalyserToolBar");
  ASSERT_NE(bar, nullptr);
  QStringList names;
  for (QAction* a : bar->actions()) names << a->objectName();
  EXPECT_EQ(names, (QStringList{"RunAnalyserAction", "ZoomInAction", "ZoomOutAction"}));
  main->ActivateChildMenus(window);
  QStringList menus;
  for (QAction* a : main->menuBar()->actions()) menus << a->text().remove(QChar('&'));
  EXPECT_TRUE(menus.contains("View") && menus.contains("Analyser"))
      << menus.join(",").toStdString();
  EXPECT_FALSE(window->SaveAction->isEnabled());
}

TEST_F(AnalyserWindowTest, TheBenchStopButtonIsPressedFromTheRunningDialog) {
  // No source: only the dialog's Stop button ends the capture. It is pressed once the
  // dialog has been painted (which lets window events in for up to half a second).
  window->BenchSource.clear();
  QTimer::singleShot(700, [this] {
    auto* stop = window->findChild<QPushButton*>("BenchStopButton");
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isVisible());
    stop->click();
  });
  window->RunAnalyserAction->trigger();
  ASSERT_EQ(window->Tabs()->count(), 1);
  EXPECT_TRUE(analyser::RunAnlForm().LastSampling().StopButton);
  EXPECT_GT(analyser::RunAnlForm().LastSampling().Samples, 0u);
  EXPECT_TRUE(window->SaveAction->isEnabled());
  EXPECT_TRUE(window->Tabs()->tabText(0).startsWith("Untitled"));
  EXPECT_EQ(dialogs.beeps, 1);
}

TEST_F(AnalyserWindowTest, CapturedI2CTrafficIsDecodedInThePageList) {
  window->BenchSource = "i2c:C0FFEE";
  window->RunAnalyserAction->trigger();
  analyser::ui::TanlPageWidget* page = window->CurrentPageWidget();
  ASSERT_NE(page, nullptr);
  QComboBox* box = page->Chooser()->SelectDeviceBox();
  const int i = box->findText("24C02");
  ASSERT_GE(i, 0);
  box->setCurrentIndex(i);
  emit box->activated(i);
  page->Chooser()->RunButton()->click();
  std::vector<std::string> lines;
  for (int k = 0; k < page->List()->count(); ++k)
    lines.push_back(page->List()->item(k)->text().toStdString());
  EXPECT_EQ(testing_support::I2CBusBytes(lines),
            (std::vector<std::string>{"Addr A0", "Write 00", "Write C0", "Write FF", "Write EE",
                                      "Addr A0", "Write 00", "Addr A1", "Read C0", "Read FF",
                                      "Read EE"}));
  // A double-click highlights the line's entries and the view paints them.
  page->List()->setCurrentRow(2);
  emit page->List()->itemDoubleClicked(page->List()->item(2));
  EXPECT_TRUE(page->Page().Analyser.HighlightOn);
  page->View()->resize(600, 200);
  QImage image(600, 200, QImage::Format_RGB32);
  page->View()->render(&image);
  bool red = false;
  for (int y = 0; y < image.height() && !red; ++y)
    for (int x = 0; x < image.width() && !red; ++x)
      red = image.pixelColor(x, y) == QColor(255, 0, 0);
  EXPECT_TRUE(red);
}

TEST_F(AnalyserWindowTest, TraceFilesAreRoutedToTheWindow) {
  analyser::TTrace t;
  t.Header.Period = 1000;
  t.Header.Input1Name = "CLK";
  t.Data = {0x00, 0x80, 0x00};
  t.Times = {10, 20, 30};
  t.Count = 3;
  ASSERT_TRUE(analyser::SaveLtfFile(Path("clk.ltf"), t));
  ASSERT_TRUE(main->OpenFile(QString::fromStdString(Path("clk.ltf"))));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(window->Tabs()->count(), 1);
  EXPECT_EQ(window->Tabs()->tabText(0), "clk");
  // Saved as a VCD through Save As, and the VCD opened again from the main window.
  dialogs.fileNames.push_back(Path("clk.vcd"));
  window->SaveAsAction->trigger();
  ASSERT_TRUE(fs::exists(Path("clk.vcd")));
  ASSERT_TRUE(main->OpenFile(QString::fromStdString(Path("clk.vcd"))));
  ASSERT_EQ(window->Tabs()->count(), 2);
  EXPECT_EQ(window->Model().CurrentPage()->Analyser.Trace.Times, t.Times);
  EXPECT_EQ(window->Model().CurrentPage()->Analyser.Trace.Header.Input1Name, "CLK");
  EXPECT_EQ(main->Model().Recent().front(), Path("clk.vcd"));
}

}  // namespace
