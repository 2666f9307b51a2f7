// The options dialog and the calibrating window on the offscreen platform, on the bench:
// the same edits confirmed with OK and with Cancel, and the calibrating window up while
// the calibration measures.
#include "app/ui/options_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/calibration.h"
#include "app/ui/calibrating_window.h"
#include "hw/ports.h"
#include "hw/timing.h"
#include "support/bench_fixture.h"

namespace {

using app::ui::TOptionsDialog;

class OptionsDialogTest : public testing_support::BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    main = std::make_unique<QWidget>();
    calibrating = app::ui::InstallCalibratingWindow(main.get());
  }
  void TearDown() override {
    main.reset();
    BenchTest::TearDown();
  }
  TOptionsDialog* Dialog() const { return main->findChild<TOptionsDialog*>(); }
  template <typename T>
  T* Find(const char* name) const {
    return Dialog()->findChild<T*>(name);
  }

  std::unique_ptr<QWidget> main;
  app::ui::TCalibratingWindow* calibrating = nullptr;
};

TEST_F(OptionsDialogTest, EditsAreTakenOnOkAndDroppedOnCancel) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    auto& p = hw::Ports();
    p.Delay = 123;
    p.CycleTime = 45;
    hexedit::THexDisplaySettings display;
    const hexedit::THexDisplaySettings before = display;
    uint32_t captureSize = 64000;
    const int beeps = dialogs.beeps;
    QString calibratingText;
    bool calibratingShown = false;
    TOptionsDialog* seen = nullptr;

    auto act = [&] {
      TOptionsDialog* d = seen = Dialog();
      ASSERT_NE(d, nullptr);
      ASSERT_TRUE(d->isVisible());
      EXPECT_EQ(Find<QLineEdit>("LPTAdrEdit")->text(), "378h");
      d->ChooseFont = [](const hexedit::TFontSetting& f) {
        auto chosen = f;
        chosen.Name = "Fixedsys";
        return std::optional(chosen);
      };
      d->ChooseColor = [](int32_t) { return std::optional<int32_t>(0x00123456); };
      QTest::mouseClick(Find<QLabel>("HexFontText"), Qt::LeftButton);
      EXPECT_EQ(Find<QLabel>("HexFontText")->text(), "  Fixedsys");
      QTest::mouseClick(Find<QLabel>("BGColor"), Qt::LeftButton);
      Find<QLineEdit>("BytePerLineEdit")->selectAll();
      QTest::keyClicks(Find<QLineEdit>("BytePerLineEdit"), "16");
      Find<QLineEdit>("SizeBufferEdit")->selectAll();
      QTest::keyClicks(Find<QLineEdit>("SizeBufferEdit"), "5000");

      QLineEdit* delay = Find<QLineEdit>("DelayValueEdit");
      delay->selectAll();
      QTest::keyClicks(delay, "12a");  // the letter is refused: beep, emptied
      EXPECT_EQ(delay->text(), "");

      // The calibrating window is up, painted, while the calibration measures.
      auto viewHook = app::CalibratingForm().OnChange;
      app::CalibratingForm().OnChange = [&, viewHook](const app::TCalibratingForm& f) {
        viewHook(f);
        if (f.Visible()) {
          calibratingShown = calibrating->isVisible();
          calibratingText = calibrating->Text();
        }
      };
      Find<QPushButton>("AutoCalibrationBtn")->click();
      app::CalibratingForm().OnChange = viewHook;
      EXPECT_NEAR(delay->text().toDouble(), 500000.0, 5000.0);

      QComboBox* lpt = Find<QComboBox>("LPTComboBox");
      const int lpt2 = lpt->findText("LPT2");
      lpt->setCurrentIndex(lpt2);
      emit lpt->activated(lpt2);
      EXPECT_EQ(Find<QLineEdit>("LPTAdrEdit")->text(), "278h");

      Find<QPushButton>(ok ? "OKBtn" : "CancelBtn")->click();
    };
    QTimer::singleShot(0, main.get(), [&] {
      act();
      // A failed check above must not leave the modal loop running.
      if (TOptionsDialog* d = Dialog(); d && d->isVisible()) d->done(QDialog::Rejected);
    });
    EXPECT_EQ(app::ui::RunOptionsDialog(main.get(), display, captureSize), ok);

    EXPECT_EQ(dialogs.beeps - beeps, 1);
    EXPECT_TRUE(calibratingShown);
    EXPECT_EQ(calibratingText.toStdString(), app::TCalibratingForm::kCalibratingText);
    EXPECT_FALSE(calibrating->isVisible());
    if (ok) {
      EXPECT_NEAR(p.Delay, 500000.0, 5000.0);
      EXPECT_EQ(p.PrinterPort, "LPT2");
      EXPECT_EQ(p.LptBase, 0x278);
      EXPECT_EQ(display.HexFont.Name, "Fixedsys");
      EXPECT_EQ(display.BGColor, 0x00123456);
      EXPECT_EQ(display.BytePerLine, 16);
      EXPECT_EQ(captureSize, 5000u);
    } else {
      EXPECT_EQ(p.Delay, 123u);
      EXPECT_EQ(p.CycleTime, 45u);
      EXPECT_EQ(p.PrinterPort, "LPT1");
      EXPECT_EQ(p.LptBase, 0x378);
      EXPECT_EQ(display.HexFont.Name, before.HexFont.Name);
      EXPECT_EQ(display.BGColor, before.BGColor);
      EXPECT_EQ(display.BytePerLine, before.BytePerLine);
      EXPECT_EQ(captureSize, 64000u);
    }
    // The dialog made at the first use is the one used again.
    EXPECT_EQ(Dialog(), seen);
  }
}

TEST_F(OptionsDialogTest, PagesAndCaption) {
  TOptionsDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Options");
  auto* pages = dialog.findChild<QTabWidget*>("PageControl1");
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(pages->tabText(0), "Hex Editor");
  EXPECT_EQ(pages->tabText(1), "Analyser");
  EXPECT_EQ(pages->tabText(2), "Programmer");
  EXPECT_TRUE(dialog.findChild<QLineEdit*>("LPTAdrEdit")->isReadOnly());
  // Colours as the settings keep them (0x00BBGGRR) and as Qt shows them.
  EXPECT_EQ(TOptionsDialog::ToQColor(0x00800000), QColor(0, 0, 0x80));
  EXPECT_EQ(TOptionsDialog::FromQColor(QColor(0x12, 0x34, 0x56)), 0x00563412);
}

}  // namespace
