// The programmer panel's view on the offscreen platform, driving the real models: a read
// of a virtual 24C02 on the bench through the panel's buttons, the controls each family
// shows, the range edits and the Emulator list's popup.
#include "framework/ui/programmer_panel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <memory>
#include <random>

#include "base/format.h"
#include "devices/pic16F84Base.h"
#include "framework/catalogue.h"
#include "framework/e2Base.h"
#include "framework/status.h"
#include "framework/ui/device_chooser.h"
#include "framework/ui/frame_view.h"
#include "framework/ui/paint_now.h"
#include "framework/ui/status_views.h"
#include "hexedit/bytescope.h"
#include "platform/app_hooks.h"
#include "sim/chips.h"
#include "sim/masters/i2c_master.h"
#include "support/ui/status_views_fixture.h"

namespace {

using framework::MessageForm;
using framework::ui::TProgrammerPanel;

class PanelTest : public testing_support::StatusViewsBenchTest {
 protected:
  void SetUp() override {
    StatusViewsBenchTest::SetUp();
    panel = new TProgrammerPanel(model, main.get());
  }
  // Picks a device in the Programmer tab's chooser as the user does.
  void Pick(const char* name) {
    auto* box = panel->findChild<framework::ui::TDeviceChooser*>("DeviceFrame1")
                    ->findChild<QComboBox*>("SelectDeviceBox");
    const int i = box->findText(name);
    ASSERT_GE(i, 0) << name;
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
  template <typename T>
  T* Front(const char* name) {
    return panel->FrontView()->findChild<T*>(name);
  }

  hexedit::TBytescope buffer;
  framework::TProgrammerFrame model{&buffer};
  TProgrammerPanel* panel = nullptr;
};

TEST_F(PanelTest, ReadOfAVirtual24C02ThroughThePanel) {
  auto chip = sim::MakeVirtualChip("24C02");
  std::vector<uint8_t> image(256);
  std::mt19937 rng(7);
  for (auto& b : image) b = static_cast<uint8_t>(rng());
  std::string reason;
  ASSERT_TRUE(chip->SetImage(image, reason)) << reason;
  bench->Plug(chip);

  Pick("24C02");
  EXPECT_EQ(&panel->FrontView()->Frame(), model.FrameOf("i2cn"));
  EXPECT_EQ(Front<QLineEdit>("StartEdit")->text(), "0");
  EXPECT_EQ(Front<QLineEdit>("EndEdit")->text(), "FF");
  EXPECT_EQ(buffer.DataSize(), 256);

  // Another page's panel, set to the same device.
  hexedit::TBytescope otherBuffer;
  framework::TProgrammerFrame otherModel(&otherBuffer);
  auto* other = new TProgrammerPanel(otherModel, main.get());
  otherModel.DeviceFrame1.SelectByName("24C02");
  other->Refresh();
  auto* otherRead = other->FrontView()->findChild<QPushButton*>("ReadBtn");
  ASSERT_TRUE(otherRead->isEnabled());

  // Between cells: what the status window shows, and clicks that must not start a
  // second operation (this panel's buttons are locked, the other one only beeps).
  bool statusSeen = false, panelLocked = true;
  int cells = 0;
  platform::SetProcessMessagesHandler([&] {
    auto* status = views.Status;
    statusSeen = statusSeen || (status->isVisible() &&
                                status->findChild<QLabel*>("DeviceLabel")->text() == "24C02" &&
                                status->findChild<QLabel*>("RangeLabel")->text() == "0 - FF");
    panelLocked = panelLocked && !Front<QPushButton>("ReadBtn")->isEnabled();
    if (cells++ == 3) {
      Front<QPushButton>("ReadBtn")->click();
      otherRead->click();
    }
    framework::ui::ProcessPendingEvents();
  });
  const int beeps = dialogs.beeps;
  Front<QPushButton>("ReadBtn")->click();

  EXPECT_TRUE(statusSeen);
  EXPECT_TRUE(panelLocked);
  EXPECT_EQ(dialogs.beeps - beeps, 1);   // the other panel's click only beeped
  EXPECT_EQ(otherBuffer.GetByte(0), 0);  // and read nothing
  EXPECT_FALSE(framework::ui::OperationRunning());
  EXPECT_TRUE(Front<QPushButton>("ReadBtn")->isEnabled());
  EXPECT_FALSE(views.Status->isVisible());
  EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes().begin(), buffer.Bytes().end()), image);

  const std::string line = "Reading: Success  Device: 24C02 Range: 0 - FF";
  ASSERT_EQ(MessageForm().MessageList().size(), 1u);  // one read, one line
  EXPECT_EQ(MessageForm().MessageList().back(), line);
  QListView* list = views.Messages->MessageList();
  ASSERT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(list->model()->index(0, 0).data().toString().toStdString(), line);
  EXPECT_EQ(list->currentIndex().row(), 0);
}

TEST_F(PanelTest, EachFamilyShowsItsControls) {
  const struct {
    const char* device;
    const char* prefix;
    bool eraseAll;
    bool statusRegister;
  } cases[] = {
      {"24C02", "i2cn", false, false},
      {"24C512", "i2cx", false, false},
      {"93C46", "miwi", true, false},
      {"25C080", "spis", false, true},
      {"25C040", "spi8", false, true},
      {"SDE2506", "sdes", false, false},
      {"77007 not tested", "ford", false, false},
      {"CXK1013", "cxso", false, false},
      {"TC89102P x16", "tcto", true, false},
      {"M6M80041", "m6m8", false, false},
      {"X24C44", "xxio", false, false},
      {"X24C00", "i2cs", false, false},
      {"W29C011", "fl32", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    Pick(c.device);
    ASSERT_EQ(&panel->FrontView()->Frame(), model.FrameOf(c.prefix));
    EXPECT_FALSE(Front<QPushButton>("ReadBtn")->isHidden());
    EXPECT_EQ(!Front<QPushButton>("EraseBtn")->isHidden(), c.eraseAll);
    for (const char* name : {"RegisterLabel", "RegisterEdit", "ReadStatusBtn", "WriteStatusBtn"})
      EXPECT_EQ(!panel->FrontView()->findChild<QWidget*>(name)->isHidden(), c.statusRegister)
          << name;
    const auto& row = framework::DeviceInfo(framework::IndexOfDeviceName(c.device));
    EXPECT_EQ(Front<QLineEdit>("EndEdit")->text().toStdString(), base::Format("%x", row.Size - 1));
  }

  // A family this version cannot program (while there is one) says so in its frame.
  for (const auto& row : framework::E2Info()) {
    if (!dynamic_cast<framework::TUnavailableFrame*>(
            model.FrameOf(std::string(row.Code).substr(0, 4))))
      continue;
    const size_t before = dialogs.messages.size();
    Pick(row.Name);
    auto* info = Front<QLabel>("InfoLabel");
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->text().indexOf("not available"), -1);
    EXPECT_EQ(dialogs.messages.size(), before + 1);
    break;
  }

  Pick("File");
  EXPECT_EQ(&panel->FrontView()->Frame(), model.FrameOf("file"));
}

TEST_F(PanelTest, APicShowsItsRegionBoxesAndTheirTicksReachTheFrame) {
  Pick("PIC16F84");
  auto* frame = dynamic_cast<devices::TPIC16F84BaseFrame*>(&panel->FrontView()->Frame());
  ASSERT_NE(frame, nullptr);
  auto* eeprom = Front<QCheckBox>("EEPROMCheck");
  ASSERT_NE(eeprom, nullptr);
  EXPECT_EQ(eeprom->text(), "EEPROM 4200h - 427Fh");
  EXPECT_TRUE(eeprom->isChecked());
  EXPECT_TRUE(eeprom->isEnabled());
  EXPECT_FALSE(Front<QCheckBox>("CalibrationCheck")->isEnabled());
  EXPECT_FALSE(Front<QPushButton>("DisableProtectionBtn")->isHidden());
  EXPECT_TRUE(Front<QPushButton>("EraseEEPROMBtn")->isHidden());
  eeprom->click();
  EXPECT_FALSE(frame->EEPROMCheck.Checked);
  // The tick stays when another part of the family is picked; a part without EEPROM
  // greys the box.
  Pick("PIC16F83");
  EXPECT_FALSE(Front<QCheckBox>("EEPROMCheck")->isChecked());
  Pick("PIC16C554");
  EXPECT_FALSE(Front<QCheckBox>("EEPROMCheck")->isEnabled());
  EXPECT_EQ(Front<QCheckBox>("ProgramCheck")->text(), "Program 0h - 3FFh");
}

TEST_F(PanelTest, RangeEditsRefuseWhatTheyCannotTake) {
  Pick("24C02");
  QLineEdit* start = Front<QLineEdit>("StartEdit");
  QLineEdit* end = Front<QLineEdit>("EndEdit");
  auto* frame = dynamic_cast<framework::TE2BaseFrame*>(&panel->FrontView()->Frame());
  ASSERT_NE(frame, nullptr);

  const struct {
    QLineEdit* edit;
    const char* typed;
    const char* shown;
    int beeps;
  } cases[] = {
      // Every keystroke is an entry: "100" is taken as 1 and 10, then refused.
      {end, "80", "80", 0},  {start, "10", "10", 0}, {start, "g", "10", 1},
      {end, "100", "10", 1}, {start, "30", "3", 1},  {end, "", "10", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const int beeps = dialogs.beeps;
    c.edit->selectAll();
    if (*c.typed)
      QTest::keyClicks(c.edit, c.typed);
    else
      QTest::keyClick(c.edit, Qt::Key_Backspace);
    EXPECT_EQ(c.edit->text(), c.shown);
    EXPECT_EQ(dialogs.beeps - beeps, c.beeps);
    if (c.beeps) {
      EXPECT_EQ(c.edit->selectedText(), c.shown);  // typing replaces it
    }
  }
  EXPECT_EQ(frame->StartAddress(), 0x3);
  EXPECT_EQ(frame->EndAddress(), 0x10);
}

TEST_F(PanelTest, EmulatorRunListsTheBusTraffic) {
  constexpr uint64_t kMs = 1000000;
  // Fully calibrated: the run starts at once, before the master's traffic.
  hw::Ports().CycleTime = 1000;
  Pick("24C02");  // the page's buffer takes the emulated memory
  auto master = std::make_shared<sim::TI2CMaster>(100000, bench->Now() + 300 * kMs);
  master->ByteWrite(0xA0, 0x10, 0x55);
  bench->AddSource(master);
  bench->PressStopAt(master->EndTime() + 2 * kMs);

  auto* chooser = panel->findChild<framework::ui::TDeviceChooser*>("DeviceFrame2");
  QComboBox* box = chooser->SelectDeviceBox();
  EXPECT_EQ(box->findText("24C01"), 0);  // emulatable devices only
  const int i = box->findText("24C02");
  box->setCurrentIndex(i);
  emit box->activated(i);
  EXPECT_EQ(model.EmuDeviceIndex(), framework::IndexOfDeviceName("24C02"));
  chooser->RunButton()->click();

  EXPECT_TRUE(master->Finished());
  EXPECT_EQ(buffer.GetByte(0x10), 0x55);
  auto* list = panel->findChild<QListView*>("ListBox1");
  ASSERT_EQ(list->model()->rowCount(), 4);  // nothing after the stop: no entry for it
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "00000   Start      A0  Ack ");
  EXPECT_EQ(list->model()->index(2, 0).data().toString(), "00002   Write     55  Ack ");
}

TEST_F(PanelTest, EmulatorListClearAndSave) {
  auto* list = panel->findChild<QListView*>("ListBox1");
  model.ListBox1.Items = {"first", "second"};
  panel->Refresh();
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->index(1, 0).data().toString(), "second");

  auto action = [&](const char* text) {
    for (QAction* a : panel->PopupMenu1()->actions())
      if (a->text() == text) return a;
    return static_cast<QAction*>(nullptr);
  };
  const std::string file = testing::TempDir() + "panel-emulator-list.txt";
  dialogs.fileNames.push_back(file);
  action("Save")->trigger();
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "first\nsecond\n");

  action("Clear List")->trigger();
  EXPECT_TRUE(model.ListBox1.Items.empty());
  EXPECT_EQ(list->model()->rowCount(), 0);
}

}  // namespace
