// The rolling-code encoder in the window: Tools → Rolling-Code Encoder... opens a page of
// the 24-byte image with the encoder frame in its panel; typing the entries composes the
// words and Program puts them into the virtual encoder in the bench's socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/ui/gui_session.h"
#include "app/ui/main_window.h"
#include "devices/hcs200.h"
#include "framework/status.h"
#include "framework/ui/frame_view.h"
#include "framework/ui/programmer_panel.h"
#include "framework/ui/status_views.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hexedit/ui/hex_page_widget.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "sim/chips/hcs_encoder.h"
#include "support/fake_dialogs.h"

namespace {

namespace fs = std::filesystem;

TEST(EncoderFlow, ToolsOpensTheEncoderPageAndProgramsTheEncoder) {
  testing_support::TFakeDialogs dialogs;
  hw::ResetPortState();
  framework::MessageForm().ClearMessagesClick();
  const fs::path dir = fs::path(testing::TempDir()) / ("encoder-flow-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  platform::TSettingsStore store;
  store.Load((dir / "Varnix2.2.conf").string(), nullptr);
  store.WriteInteger("Controller", "Delay", 500000);
  store.WriteInteger("Controller", "CycleTime", 1000);
  ASSERT_TRUE(store.Save(nullptr));

  app::ui::TGuiOptions options;
  options.backend = "bench";
  options.socket = "HCS200";
  options.settingsPath = (dir / "Varnix2.2.conf").string();
  auto session = std::make_unique<app::ui::TGuiSession>();
  int code = -1;
  ASSERT_TRUE(session->Start(options, code));
  framework::ui::StatusViews().Status->SetCloseWait(std::chrono::milliseconds(0));
  auto* hex = session->HexEditor();

  session->MainWindow()->FindAction("EncoderAction")->trigger();
  ASSERT_EQ(hex->Model().PageCount(), 1u);
  EXPECT_TRUE(hex->isVisible());
  auto& buffer = hex->Model().CurrentPage()->Bytescope1;
  EXPECT_EQ(buffer.DataSize(), 24);
  auto* view = hex->CurrentPageWidget()->Panel()->FrontView();
  ASSERT_TRUE(view);
  auto* frame = dynamic_cast<devices::THCS200Frame*>(&view->Frame());
  ASSERT_TRUE(frame);
  EXPECT_TRUE(view->isVisible());

  // Typed in lower case, taken in upper case; the derived fields follow each key.
  auto* sn = view->findChild<QLineEdit*>("SN");
  sn->setFocus();
  sn->selectAll();
  QTest::keyClicks(sn, "12345abc");
  EXPECT_EQ(sn->text(), "12345ABC");
  EXPECT_EQ(view->findChild<QLineEdit*>("KH")->text(), "12345ABC");
  EXPECT_EQ(view->findChild<QLineEdit*>("DB")->text(), "ABC");
  view->findChild<QRadioButton*>("VTS6")->click();
  EXPECT_TRUE(view->findChild<QRadioButton*>("VTS6")->isChecked());
  EXPECT_FALSE(view->findChild<QRadioButton*>("VTS9")->isChecked());
  EXPECT_EQ(buffer.GetByte(22), 0xBC);
  EXPECT_EQ(buffer.GetByte(23), 0x2A);  // 200us kept, 9V cleared
  EXPECT_TRUE(dialogs.messages.empty());

  view->findChild<QPushButton*>("BitBtn2")->click();
  EXPECT_EQ(framework::MessageForm().MessageList().back(),
            "Programming: Success  Device: HCS200 Range: 0 - 17");
  auto* chip = dynamic_cast<sim::THcsEncoder*>(session->Bench()->Socket());
  ASSERT_TRUE(chip);
  for (int w = 0; w < 12; ++w) EXPECT_EQ(chip->Word(w), frame->Words()[w]) << w;

  session.reset();
  fs::remove_all(dir);
}

}  // namespace
