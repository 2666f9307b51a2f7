// The options dialog's model on the bench: port lists and addresses, the timing edits,
// calibration into the edits, and what OK and Cancel do with the three settings.
#include "app/options_form.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/calibration.h"
#include "hw/ports.h"
#include "support/bench_fixture.h"

namespace {

using app::TOptionsForm;
using sim::TPortFile;
using Names = std::vector<std::string>;

class OptionsFormTest : public testing_support::BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    auto& p = hw::Ports();
    p.Delay = 123;
    p.CycleTime = 45;
  }
  // Picks a list entry as the user does and runs the list's handler.
  static void Choose(framework::TListControl& list, const std::string& name) {
    list.ItemIndex = -1;
    for (size_t i = 0; i < list.Items.size(); ++i)
      if (list.Items[i] == name) list.ItemIndex = static_cast<int>(i);
    ASSERT_GE(list.ItemIndex, 0) << name;
  }
  hexedit::THexDisplaySettings display;
};

TEST_F(OptionsFormTest, PortListsHoldThePortsThatOpenAndAddressesFollowTheChoice) {
  bench->SetPortFile("LPT3", TPortFile::Busy);  // held by another program at creation
  bench->SetPortFile("COM4", TPortFile::Absent);
  TOptionsForm form;
  EXPECT_EQ(form.LPTComboBox.Items, (Names{"LPT1", "LPT2"}));  // never LPT4
  EXPECT_EQ(form.ComComboBox.Items, (Names{"COM1", "COM2", "COM3"}));

  form.Load(display, 64000);
  EXPECT_EQ(form.LPTComboBox.Text(), "LPT1");
  EXPECT_EQ(form.LPTAdrEdit.Caption, "378h");
  EXPECT_EQ(form.ComComboBox.Text(), "COM2");
  EXPECT_EQ(form.COMAdrEdit.Caption, "2F8h");

  // A listed port that fails to open when it is chosen shows 0h.
  bench->SetPortFile("LPT2", TPortFile::Busy);
  const struct {
    const char* port;
    const char* shown;
  } cases[] = {{"LPT2", "0h"}, {"LPT1", "378h"}, {"COM1", "3F8h"}, {"COM3", "3E8h"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const bool lpt = std::string(c.port).starts_with("LPT");
    Choose(lpt ? form.LPTComboBox : form.ComComboBox, c.port);
    if (lpt) {
      form.LPTComboBoxChange();
      EXPECT_EQ(form.LPTAdrEdit.Caption, c.shown);
    } else {
      form.ComComboBoxChange();
      EXPECT_EQ(form.COMAdrEdit.Caption, c.shown);
    }
  }
}

TEST_F(OptionsFormTest, OkStoresTheHardwareSettingsAndKeepsANameWhenNothingIsChosen) {
  TOptionsForm form;
  form.Load(display, 64000);
  Choose(form.LPTComboBox, "LPT2");
  form.LPTComboBoxChange();
  Choose(form.ComComboBox, "COM1");
  form.ComComboBoxChange();
  form.SamplingRateEdit.Caption = "700";
  form.DelayValueEdit.Caption = "480000";
  form.StoreHardware();
  auto& p = hw::Ports();
  EXPECT_EQ(p.PrinterPort, "LPT2");
  EXPECT_EQ(p.LptBase, 0x278);
  EXPECT_EQ(p.ComPort, "COM1");
  EXPECT_EQ(p.ComBase, 0x3F8);
  EXPECT_EQ(p.ComMCR, 0x3FC);  // the UART registers follow the base
  EXPECT_EQ(p.CycleTime, 700u);
  EXPECT_EQ(p.Delay, 480000u);

  // A stored name that is not listed: nothing is selected, and OK keeps the name.
  p.PrinterPort = "LPT3";
  p.ComPort = "COM9";
  bench->SetPortFile("LPT3", TPortFile::Absent);
  TOptionsForm later;
  later.Load(display, 64000);
  EXPECT_EQ(later.LPTComboBox.ItemIndex, -1);
  EXPECT_EQ(later.ComComboBox.ItemIndex, -1);
  EXPECT_EQ(later.LPTAdrEdit.Caption, "278h");  // the base in use, as loaded
  later.StoreHardware();
  EXPECT_EQ(p.PrinterPort, "LPT3");
  EXPECT_EQ(p.ComPort, "COM9");
  EXPECT_EQ(p.LptBase, 0x278);
}

TEST_F(OptionsFormTest, TimingEditsTakeOnlyDecimalNumbers) {
  TOptionsForm form;
  form.Load(display, 64000);
  const struct {
    const char* typed;
    const char* kept;
    int beeps;
  } cases[] = {
      {"480000", "480000", 0},
      {"4294967295", "4294967295", 0},
      {"", "", 0},
      {"12a", "", 1},
      {"-5", "", 1},
      {"$10", "", 1},
      {" 7", "", 1},
      {"4294967296", "", 1},
      {"1.5", "", 1},
  };
  for (auto* edit : {&form.SamplingRateEdit, &form.DelayValueEdit}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      const int before = dialogs.beeps;
      edit->Caption = c.typed;
      if (edit == &form.SamplingRateEdit)
        form.SamplingRateEditChange();
      else
        form.DelayValueEditChange();
      EXPECT_EQ(edit->Caption, c.kept);
      EXPECT_EQ(dialogs.beeps - before, c.beeps);
    }
  }
  // Confirmed empty, a timing number keeps its value instead of becoming 0.
  form.StoreHardware();
  EXPECT_EQ(hw::Ports().CycleTime, 45u);
  EXPECT_EQ(hw::Ports().Delay, 123u);
}

TEST_F(OptionsFormTest, CalibrationFillsTheEditsAndOnlyOkStoresThem) {
  int shows = 0;
  app::CalibratingForm().OnChange = [&](const app::TCalibratingForm& f) { shows += f.Visible(); };
  TOptionsForm form;
  form.Load(display, 64000);
  ASSERT_TRUE(form.AutoCalibrationClick());
  app::CalibratingForm().OnChange = nullptr;
  EXPECT_EQ(shows, 1);
  // The bench costs 1 us per access and a delay-loop cycle is two of them.
  const uint32_t delay = TOptionsForm::LeadingDecimal(form.DelayValueEdit.Caption);
  EXPECT_NEAR(delay, 500000.0, 500000.0 * 0.01);
  EXPECT_TRUE(TOptionsForm::IsTimingNumber(form.SamplingRateEdit.Caption));

  // Cancel: the dialog is left without storing.
  EXPECT_EQ(hw::Ports().Delay, 123u);
  EXPECT_EQ(hw::Ports().CycleTime, 45u);

  form.StoreHardware();  // OK
  EXPECT_EQ(hw::Ports().Delay, delay);
  EXPECT_EQ(std::to_string(hw::Ports().CycleTime.load()), form.SamplingRateEdit.Caption);

  // A clock that never ticks: the edits keep what they showed and the user is told.
  bench->SetRtcTicking(false);
  form.DelayValueEdit.Caption = "999";
  EXPECT_FALSE(form.AutoCalibrationClick());
  EXPECT_EQ(form.DelayValueEdit.Caption, "999");
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().text, hw::kCalibrationFailedText);
}

TEST_F(OptionsFormTest, TestRunsFiveSecondsOfTheTypedDelay) {
  TOptionsForm form;
  form.Load(display, 64000);
  form.DelayValueEdit.Caption = "1000";  // 5000 cycles, not the stored 123 per second
  const uint64_t before = bench->Now();
  form.TestClick();
  EXPECT_EQ(bench->Now() - before, 5000u * 2 * bench->AccessCost());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, app::kTimingTestText);
  EXPECT_EQ(dialogs.beeps, 2);
}

TEST_F(OptionsFormTest, DisplayRecordAndCaptureSize) {
  display.HexFont.Name = "Courier New";
  display.BytePerLine = 16;
  display.UndoLimit = 25;
  display.TextAllChars = true;
  TOptionsForm form;
  form.Load(display, 64000);
  EXPECT_EQ(form.HexFontText.Caption, " Courier New");
  EXPECT_EQ(form.BytePerLineEdit.Caption, "16");
  EXPECT_EQ(form.SizeBufferEdit.Caption, "64000");
  EXPECT_TRUE(form.AllCharsCheck);

  hexedit::TFontSetting fixed;
  fixed.Name = "Fixedsys";
  fixed.Size = 12;
  form.FontChosen(app::TFontText::Offset, fixed);
  EXPECT_EQ(form.OffsetFontText.Caption, "  Fixedsys");
  form.ColorChosen(app::TColorText::BG, 0x00C0FFEE);
  form.AllCharsCheck = false;

  // Numbers are read up to the first character that is not a digit; a byte keeps its
  // low eight bits.
  const struct {
    const char* typed;
    uint8_t byte;
    int undo;
  } cases[] = {{"", 0, 0},       {"8", 8, 8},  {"12x", 12, 12},
               {"300", 44, 300}, {" 4", 0, 0}, {"99999999999", 255, INT_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form.BytePerLineEdit.Caption = form.HexGroupEdit.Caption = form.UndoLimitEdit.Caption = c.typed;
    hexedit::THexDisplaySettings out;
    form.StoreDisplay(out);
    EXPECT_EQ(out.BytePerLine, c.byte);
    EXPECT_EQ(out.HexGroup, c.byte);
    EXPECT_EQ(out.UndoLimit, c.undo);
    EXPECT_EQ(out.OffsetFont.Name, "Fixedsys");
    EXPECT_EQ(out.OffsetFont.Size, 12);
    EXPECT_EQ(out.HexFont.Name, "Courier New");
    EXPECT_EQ(out.BGColor, 0x00C0FFEE);
    EXPECT_FALSE(out.TextAllChars);
  }

  // A capture needs room for two entries: smaller sizes keep the one in use.
  const struct {
    const char* typed;
    uint32_t size;
  } sizes[] = {{"5000", 5000}, {"", 64000}, {"1", 64000}, {"2", 2}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.typed);
    uint32_t size = 64000;
    form.SizeBufferEdit.Caption = s.typed;
    form.StoreCaptureSize(size);
    EXPECT_EQ(size, s.size);
  }
}

}  // namespace
