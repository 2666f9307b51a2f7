// The windowed program's main flows, started as the program starts (driver, settings,
// windows) on a bench with a virtual 24C02, driven through the main window's commands,
// the hex editor and its programmer panel, with a scripted user answering the dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/ui/gui_session.h"
#include "app/ui/main_window.h"
#include "framework/status.h"
#include "framework/ui/device_chooser.h"
#include "framework/ui/frame_view.h"
#include "framework/ui/programmer_panel.h"
#include "framework/ui/status_views.h"
#include "hexedit/formats.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hexedit/ui/hex_page_widget.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "support/fake_dialogs.h"

namespace {

namespace fs = std::filesystem;
using platform::TModalResult;

class GuiFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::ResetPortState();
    framework::MessageForm().ClearMessagesClick();
    dir = fs::path(testing::TempDir()) / ("gui-flows-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A calibrated settings file, as after the first start.
    platform::TSettingsStore store;
    store.Load(Path("Varnix2.2.conf"), nullptr);
    store.WriteInteger("Controller", "Delay", 500000);
    store.WriteInteger("Controller", "CycleTime", 1000);
    ASSERT_TRUE(store.Save(nullptr));
    for (int i = 0; i < 256; ++i) chip.push_back(uint8_t(i * 37 + 11));
    std::ofstream(Path("chip.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(chip.data()), std::streamsize(chip.size()));

    options.backend = "bench";
    options.socketImage = Path("chip.bin");
    options.settingsPath = Path("Varnix2.2.conf");
    session = std::make_unique<app::ui::TGuiSession>();
    int code = -1;
    ASSERT_TRUE(session->Start(options, code));
    main = session->MainWindow();
    hex = session->HexEditor();
    // The final text of the status window would stay up for two seconds.
    framework::ui::StatusViews().Status->SetCloseWait(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    session.reset();
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  hexedit::TBytescope& Buffer() { return hex->Model().CurrentPage()->Bytescope1; }
  std::vector<uint8_t> Bytes(hexedit::TBytescope& b) {
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < b.DataSize(); ++i) out.push_back(b.GetByte(i));
    return out;
  }
  void PickAndRead(const char* device) {
    auto* panel = hex->CurrentPageWidget()->Panel();
    auto* box = panel->findChild<framework::ui::TDeviceChooser*>("DeviceFrame1")
                    ->findChild<QComboBox*>("SelectDeviceBox");
    const int i = box->findText(device);
    ASSERT_GE(i, 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
    panel->FrontView()->findChild<QPushButton*>("ReadBtn")->click();
  }

  testing_support::TFakeDialogs dialogs;
  fs::path dir;
  std::vector<uint8_t> chip;
  app::ui::TGuiOptions options;
  std::unique_ptr<app::ui::TGuiSession> session;
  app::ui::TMainWindow* main = nullptr;
  hexedit::ui::THexEditWindow* hex = nullptr;
};

TEST_F(GuiFlows, ReadA24C02SaveItAsIntelHexAndOpenItAgain) {
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;  // calibrated: no reminder
  main->FindAction("NewAction")->trigger();
  ASSERT_EQ(hex->Model().PageCount(), 1u);
  EXPECT_TRUE(hex->isVisible());

  PickAndRead("24C02");
  EXPECT_EQ(Bytes(Buffer()), chip);
  ASSERT_FALSE(framework::MessageForm().MessageList().empty());
  EXPECT_EQ(framework::MessageForm().MessageList().back(),
            "Reading: Success  Device: 24C02 Range: 0 - FF");

  // Save As through the main window's command, which follows the hex editor.
  main->ActivateChildMenus(hex);
  dialogs.fileNames.push_back(Path("chip.hex"));
  main->FindAction("SaveAsAction")->trigger();
  ASSERT_TRUE(fs::exists(Path("chip.hex")));
  EXPECT_FALSE(Buffer().Modified());
  EXPECT_EQ(main->Model().Recent().front(), Path("chip.hex"));

  ASSERT_TRUE(main->OpenFile(QString::fromStdString(Path("chip.hex"))));
  ASSERT_EQ(hex->Model().PageCount(), 2u);
  EXPECT_EQ(Bytes(Buffer()), chip);
  EXPECT_EQ(Buffer().FileName(), Path("chip.hex"));
}

TEST_F(GuiFlows, OpensEachBufferFormatAndKeepsTheLastFourInTheRecentList) {
  hexedit::TBytescope source;
  source.SetDataSize(99);
  for (int i = 0; i < 100; ++i) source.SetByte(i, uint8_t(200 - i));
  ASSERT_TRUE(hexedit::SaveHexFile(source, Path("a.hex")));
  ASSERT_TRUE(hexedit::SaveMotFile(source, Path("a.s19")));
  ASSERT_TRUE(hexedit::SaveBufferFile(source, Path("a.bin")));
  const std::vector<std::string> names = {Path("a.hex"), Path("a.s19"), Path("a.bin"),
                                          Path("a.s19"), Path("a.hex")};
  for (const auto& name : names) {
    ASSERT_TRUE(main->OpenFile(QString::fromStdString(name))) << name;
    EXPECT_EQ(Bytes(Buffer()), Bytes(source)) << name;
  }
  EXPECT_EQ(hex->Model().PageCount(), 5u);
  EXPECT_EQ(main->Model().Recent(),
            (std::vector<std::string>{Path("a.hex"), Path("a.s19"), Path("a.bin"), Path("a.s19")}));
  const auto items = main->RecentActions();
  EXPECT_EQ(items[0]->text().toStdString(), Path("a.hex"));
  EXPECT_TRUE(items[3]->isVisible());

  // An analyser trace goes to the analyser window (an unreadable one leaves an empty page
  // there): no hex editor page comes of it.
  EXPECT_TRUE(main->OpenFile(QString::fromStdString(Path("trace.LTF"))));
  EXPECT_EQ(hex->Model().PageCount(), 5u);
}

TEST_F(GuiFlows, AModifiedPageAsksBeforeTheProgramCloses) {
  main->show();
  main->FindAction("NewAction")->trigger();
  PickAndRead("24C02");
  Buffer().SetModified(true);
  const std::string name = Buffer().FileName();

  dialogs.messages.clear();
  dialogs.answers.push_back(TModalResult::Cancel);
  EXPECT_FALSE(main->close());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Save changes to " + name + "?");
  EXPECT_EQ(hex->Model().PageCount(), 1u);

  dialogs.answers.push_back(TModalResult::No);
  EXPECT_TRUE(main->close());
  EXPECT_EQ(dialogs.messages.size(), 2u);  // asked once more, not again while windows close
}

}  // namespace
