// The first hour in the window, through the real session: a fresh configuration
// programs and verifies on the bench without an earlier calibration, the socket keeps its
// chip from one start to the next, the emulator's running dialog has a Stop button that
// works, and an adapter that is not calibrated refuses to run with the reminder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/ui/gui_session.h"
#include "app/ui/main_window.h"
#include "framework/status.h"
#include "framework/ui/device_chooser.h"
#include "framework/ui/frame_view.h"
#include "framework/ui/programmer_panel.h"
#include "framework/ui/status_views.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hexedit/ui/hex_page_widget.h"
#include "hw/calibration.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "support/fake_dialogs.h"
#include "support/forwarding_backend.h"

namespace {

namespace fs = std::filesystem;

class FirstHour : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::ResetPortState();
    framework::MessageForm().ClearMessagesClick();
    dir = fs::path(testing::TempDir()) / ("first-hour-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    options.backend = "bench";
    options.settingsPath = Path("Varnix2.2.conf");  // does not exist: a fresh user
    options.socketFolder = Path("bench");
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  void Start() {
    session = std::make_unique<app::ui::TGuiSession>();
    int code = -1;
    ASSERT_TRUE(session->Start(options, code));
    hex = session->HexEditor();
    framework::ui::StatusViews().Status->SetCloseWait(std::chrono::milliseconds(0));
    session->MainWindow()->FindAction("NewAction")->trigger();
  }
  framework::ui::TProgrammerPanel* Panel() { return hex->CurrentPageWidget()->Panel(); }
  hexedit::TBytescope& Buffer() { return hex->Model().CurrentPage()->Bytescope1; }
  void Pick(const char* chooserName, const char* device) {
    auto* chooser = Panel()->findChild<framework::ui::TDeviceChooser*>(chooserName);
    QComboBox* box = chooser->SelectDeviceBox();
    const int i = box->findText(device);
    ASSERT_GE(i, 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
  void Click(const char* button) {
    auto* b = Panel()->FrontView()->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
  }
  const std::string& LastMessage() { return framework::MessageForm().MessageList().back(); }

  testing_support::TFakeDialogs dialogs;
  fs::path dir;
  app::ui::TGuiOptions options;
  std::unique_ptr<app::ui::TGuiSession> session;
  hexedit::ui::THexEditWindow* hex = nullptr;
};

TEST_F(FirstHour, ProgramThenVerifyAfterARestartWithoutAnEarlierCalibration) {
  Start();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;  // nothing to remind of
  Pick("DeviceFrame1", "24C02");
  for (int i = 0; i < 256; ++i) Buffer().SetByte(i, static_cast<uint8_t>(i ^ 0x5A));
  Click("ProgramBtn");
  EXPECT_EQ(LastMessage(), "Programming: Success  Device: 24C02 Range: 0 - FF");
  Click("VerifyBtn");
  EXPECT_EQ(LastMessage(), "Verifying: Success  Device: 24C02 Range: 0 - FF");

  // The bench's field stays when the status bar shows a tip.
  auto* field = session->MainWindow()->BenchField();
  ASSERT_NE(field, nullptr);
  session->MainWindow()->statusBar()->showMessage("a tool button's tip");
  EXPECT_EQ(field->text(), "Simulated bench, socket: 24C02");
  EXPECT_TRUE(field->isVisibleTo(session->MainWindow()));
  Buffer().SetModified(false);
  session->ShutDown();
  session.reset();

  // The next start finds the chip as it was left, and the timing as it was measured.
  hw::ResetPortState();
  Start();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
  Pick("DeviceFrame1", "24C02");
  for (int i = 0; i < 256; ++i) Buffer().SetByte(i, static_cast<uint8_t>(i ^ 0x5A));
  Click("VerifyBtn");
  EXPECT_EQ(LastMessage(), "Verifying: Success  Device: 24C02 Range: 0 - FF");
  Buffer().SetModified(false);
}

TEST_F(FirstHour, TheRunningDialogsStopButtonEndsTheEmulatorOnTheBench) {
  Start();
  Pick("DeviceFrame1", "24C02");  // the page's buffer takes the emulated memory
  Pick("DeviceFrame2", "24C02");
  auto* status = framework::ui::StatusViews().Status;
  bool sawModalStop = false;
  // The user presses Stop once the dialog is up; the run hands the window its events.
  QTimer::singleShot(100, status, [&] {
    sawModalStop = status->isVisible() && status->StopButton()->isVisible() && status->isModal();
    status->StopButton()->click();
  });
  Panel()->findChild<framework::ui::TDeviceChooser*>("DeviceFrame2")->RunButton()->click();
  EXPECT_TRUE(sawModalStop);
  EXPECT_FALSE(status->isVisible());
  // Nothing was on the bus: nothing is listed.
  EXPECT_EQ(Panel()->findChild<QListView*>("ListBox1")->model()->rowCount(), 0);

  // With a master chosen in Tools → Bench Master the run ends by itself.
  std::ofstream(Path("master.txt")) << "write A0 20 12 34\n";
  session->Bench()->SetMasterFile(Path("master.txt"));
  Panel()->findChild<framework::ui::TDeviceChooser*>("DeviceFrame2")->RunButton()->click();
  EXPECT_EQ(Panel()->findChild<QListView*>("ListBox1")->model()->rowCount(), 5);
  EXPECT_EQ(Buffer().GetByte(0x21), 0x34);
  Buffer().SetModified(false);
}

TEST_F(FirstHour, AnUncalibratedAdapterRefusesWithTheReminderAndWritesNoPort) {
  sim::TBench bench;
  int writes = 0;
  session = std::make_unique<app::ui::TGuiSession>();
  int code = -1;
  ASSERT_TRUE(session->Start(
      std::make_unique<testing_support::TForwardingBackend>(bench, true, writes), options, code));
  hex = session->HexEditor();
  session->MainWindow()->FindAction("NewAction")->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1u);  // the start-up's reminder
  EXPECT_EQ(dialogs.messages[0].text, hw::kCalibrateReminder);

  Pick("DeviceFrame1", "24C02");
  const int before = writes;
  dialogs.answers.push_back(platform::TModalResult::Cancel);
  Click("ReadBtn");
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, hw::kCalibrateReminder);
  EXPECT_EQ(dialogs.messages[1].buttons, platform::mbOK | platform::mbCancel);
  EXPECT_EQ(writes, before);
  EXPECT_TRUE(framework::MessageForm().MessageList().empty());
  session->ShutDown();
  session.reset();
}

}  // namespace
