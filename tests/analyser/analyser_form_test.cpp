#include "analyser/analyser_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "analyser/ltf_file.h"
#include "hexedit/untitled.h"
#include "support/bench_fixture.h"
#include "support/fake_dialogs.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using analyser::TAnalyserForm;
using analyser::TanlForm;
using platform::TModalResult;

class AnalyserFormTest : public testing_support::BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    dir_ = testing::TempDir() + "anlform-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);  // untitled traces are saved under their bare name
    hw::Ports().CycleTime = 1000;
    bench->PressStop();  // captures end at once unless a test says otherwise
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    BenchTest::TearDown();
  }
  std::string File(const std::string& n) const { return dir_ + "/" + n; }
  void WriteTrace(const std::string& name) {
    analyser::TTrace t;
    t.Header.Description = "bus capture";
    t.Header.Input1Name = "SCL";
    t.Header.Input2Name = "SDA";
    t.Header.Period = 2500;
    t.Header.DeviceCode = "i2cn02";
    t.Data = {0x00, 0x80, 0xC0};
    t.Times = {4, 8, 400};
    t.Count = 3;
    ASSERT_TRUE(analyser::SaveLtfFile(name, t));
  }
  std::vector<bool> PageActions(const TAnalyserForm& f) {
    return {f.SaveAction.Enabled, f.SaveAsAction.Enabled, f.CloseAction.Enabled,
            f.ZoomInAction.Enabled, f.ZoomOutAction.Enabled};
  }

  std::string dir_;
  fs::path old_;
};

TEST_F(AnalyserFormTest, ActionsFollowThePagesAndClosingSelectsThePageBefore) {
  TAnalyserForm f;
  EXPECT_EQ(PageActions(f), std::vector<bool>(5, false));
  EXPECT_TRUE(f.ZoomAllAction.Enabled && f.ZoomBackAction.Enabled && f.PropertiesAction.Enabled);
  EXPECT_EQ(f.RunAnalyserAction.Caption, "Run ");
  // Without a page the forwarded commands do nothing.
  f.ZoomAllActionExecute();
  f.ZoomBackActionExecute();
  f.PropertiesActionExecute();
  f.SaveActionExecute();
  f.CloseActionExecute();
  int shown = 0;
  f.OnShow = [&] { ++shown; };
  for (int k = 0; k < 3; ++k) f.NewCapture();
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(PageActions(f), std::vector<bool>(5, true));
  ASSERT_EQ(f.Pages().size(), 3u);
  for (const auto& p : f.Pages()) {
    EXPECT_TRUE(hexedit::IsUntitledName(p->Caption));
    EXPECT_EQ(p->Caption, p->Analyser.FileName);
    p->Analyser.Modified = false;  // nothing to ask about
  }
  // Closing the first page selects the last; closing a middle one the one before.
  TanlForm* second = f.Pages()[1].get();
  TanlForm* third = f.Pages()[2].get();
  f.PageFocused(f.Pages()[0].get());
  f.CloseActionExecute();
  EXPECT_EQ(f.CurrentPage(), third);
  f.CloseActionExecute();
  EXPECT_EQ(f.CurrentPage(), second);
  f.CloseActionExecute();
  EXPECT_EQ(f.CurrentPage(), nullptr);
  EXPECT_EQ(PageActions(f), std::vector<bool>(5, false));
  EXPECT_TRUE(f.ZoomAllAction.Enabled && f.ZoomBackAction.Enabled && f.PropertiesAction.Enabled);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AnalyserFormTest, BufferSizeBelowTwoIsRefusedWithAMessage) {
  TAnalyserForm f;
  f.BufferSize = 1;
  f.NewCapture();
  EXPECT_TRUE(f.Pages().empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, "Warning");
  EXPECT_NE(dialogs.messages[0].text.find("too small"), std::string::npos);
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(AnalyserFormTest, ClosingAModifiedUntitledTraceSavesItUnderItsName) {
  TAnalyserForm f;
  f.NewCapture();
  const std::string name = f.CurrentPage()->Analyser.FileName;
  ASSERT_TRUE(f.CurrentPage()->Analyser.Modified);
  dialogs.answers = {TModalResult::Yes};
  f.CloseActionExecute();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Save changes to " + name + "?");
  EXPECT_EQ(dialogs.messages[0].buttons, platform::mbYes | platform::mbNo | platform::mbCancel);
  EXPECT_TRUE(dialogs.fileRequests.empty());  // no dialog
  EXPECT_TRUE(fs::exists(File(name)));
  EXPECT_TRUE(f.Pages().empty());
  // Cancel keeps the page; No closes it without saving.
  f.NewCapture();
  dialogs.answers = {TModalResult::Cancel, TModalResult::No};
  f.CloseActionExecute();
  EXPECT_EQ(f.Pages().size(), 1u);
  f.CloseActionExecute();
  EXPECT_TRUE(f.Pages().empty());
}

TEST_F(AnalyserFormTest, ATraceThatCannotBeSavedIsNotClosed) {
  TAnalyserForm f;
  f.NewCapture();
  f.CurrentPage()->Analyser.FileName = dir_ + "/missing/dir/t.ltf";
  dialogs.answers = {TModalResult::Yes};
  f.CloseActionExecute();
  EXPECT_EQ(f.Pages().size(), 1u);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].caption, "Warning");
  EXPECT_TRUE(f.CurrentPage()->Analyser.Modified);
}

TEST_F(AnalyserFormTest, SavedAndReopenedTraceShowsTheSameProperties) {
  WriteTrace(File("bus.ltf"));
  TAnalyserForm f;
  std::vector<std::string> recent;
  f.OnAddRecent = [&](const std::string& n) { recent.push_back(n); };
  f.OpenFile(File("bus.ltf"));
  TanlForm& p = *f.CurrentPage();
  EXPECT_EQ(p.Caption, "bus");
  EXPECT_FALSE(p.Analyser.Modified);
  EXPECT_EQ(p.SelectedDevice, 3);  // 24C02, chosen by the stored code
  analyser::TPropertiesFields shown;
  p.OnPropertiesDialog = [&](analyser::TPropertiesFields& fields) {
    shown = fields;
    fields.Description = "a description longer than sixteen";
    fields.Input3 = "DO-line-long";
    return true;
  };
  f.PropertiesActionExecute();
  EXPECT_EQ(shown.Period, "2.500us");
  EXPECT_EQ(shown.Samples, "3");
  EXPECT_EQ(shown.Duration, "1.000ms");
  EXPECT_EQ(shown.Device, "24C02");
  EXPECT_EQ(shown.Input1, "SCL");
  EXPECT_TRUE(p.Analyser.Modified);
  // Save As under a new name, then open that file: the same fields, the cut texts.
  dialogs.fileNames = {File("copy.ltf")};
  f.SaveAsActionExecute();
  EXPECT_EQ(p.Caption, "copy");
  EXPECT_FALSE(p.Analyser.Modified);
  f.OpenFile(File("copy.ltf"));
  analyser::TPropertiesFields again;
  f.CurrentPage()->OnPropertiesDialog = [&](analyser::TPropertiesFields& fields) {
    again = fields;
    return false;  // Cancel changes nothing
  };
  f.PropertiesActionExecute();
  EXPECT_FALSE(f.CurrentPage()->Analyser.Modified);
  EXPECT_EQ(again.Description, "a description lo");
  EXPECT_EQ(again.Input3, "DO-line-");
  EXPECT_EQ(again.Period, shown.Period);
  EXPECT_EQ(again.Duration, shown.Duration);
  EXPECT_EQ(again.Device, shown.Device);
  EXPECT_EQ(recent,
            (std::vector<std::string>{File("bus.ltf"), File("copy.ltf"), File("copy.ltf")}));
}

TEST_F(AnalyserFormTest, OverwriteRefusedWritesNothing) {
  WriteTrace(File("a.ltf"));
  std::ofstream(File("b.ltf")) << "keep";
  TAnalyserForm f;
  f.OpenFile(File("a.ltf"));
  f.CurrentPage()->Analyser.Modified = true;
  dialogs.fileNames = {File("b.ltf")};
  dialogs.answers = {TModalResult::No};
  f.SaveAsActionExecute();
  EXPECT_EQ(dialogs.messages.back().text, "File Exists. Overwrite?");
  EXPECT_EQ(testing_support::Slurp(File("b.ltf")), "keep");
  EXPECT_EQ(f.CurrentPage()->Analyser.FileName, File("a.ltf"));
  EXPECT_TRUE(f.CurrentPage()->Analyser.Modified);
}

TEST_F(AnalyserFormTest, UnreadableFilesLeaveAnEmptyPageAndStillEnterTheRecentList) {
  std::string image(40 * 8 + 100, '\0');
  image[60] = 40;  // DataRecord 40, 100 bytes of records: 12 whole ones
  image[64] = 10;
  std::ofstream(File("dr40.ltf"), std::ios::binary) << image;
  TAnalyserForm f;
  int recent = 0;
  f.OnAddRecent = [&](const std::string&) { ++recent; };
  f.OpenFile(File("dr40.ltf"));
  EXPECT_EQ(f.CurrentPage()->Analyser.Trace.Count, 12);
  f.OpenFile(File("nothing.ltf"));
  EXPECT_EQ(f.CurrentPage()->Caption, "Analyser");
  EXPECT_EQ(f.CurrentPage()->Analyser.Trace.Count, 0);
  EXPECT_EQ(recent, 2);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(PageActions(f), std::vector<bool>(5, true));
}

TEST_F(AnalyserFormTest, ScrollBarFollowsTheView) {
  WriteTrace(File("s.ltf"));
  TAnalyserForm f;
  f.OpenFile(File("s.ltf"));
  TanlForm& p = *f.CurrentPage();
  p.Analyser.Resize(400, 200);
  EXPECT_FALSE(p.HScrollBar.Enabled);  // the whole trace is in view
  f.ZoomInActionExecute();
  EXPECT_TRUE(p.HScrollBar.Enabled);
  EXPECT_EQ(p.HScrollBar.PageSize, 500'000'001);
  EXPECT_EQ(p.HScrollBar.Position, 250'000'000);
  int64_t pos = 100'000'000;
  p.HScrollBarScroll(analyser::TScrollCode::Track, pos);
  EXPECT_EQ(p.Analyser.Start, 100'000);
  EXPECT_EQ(pos, 250'000'000);  // set back to the bar's own position
  p.HScrollBarScroll(analyser::TScrollCode::PageRight, pos);
  EXPECT_EQ(p.Analyser.Start, 500'000);
  EXPECT_EQ(pos, 500'000'000);
  pos = 7;
  p.HScrollBarScroll(analyser::TScrollCode::Other, pos);
  EXPECT_EQ(pos, 7);
}

TEST_F(AnalyserFormTest, SettingsDefaultsAndRoundTrip) {
  platform::TSettingsStore store;
  TAnalyserForm f;
  f.ReadSettings(store);
  EXPECT_EQ(f.BufferSize, 64000);
  EXPECT_EQ(f.PanelWidth, 200);
  EXPECT_FALSE(f.WindowRect);
  f.BufferSize = 5000;
  f.PanelWidth = 180;
  f.WindowRect = platform::TRect{10, 20, 560, 330};
  f.WriteSettings(store);
  EXPECT_EQ(store.ReadInteger("Analyser", "SizeBuffer", 0), 5000);
  TAnalyserForm g;
  g.ReadSettings(store);
  EXPECT_EQ(g.BufferSize, 5000);
  EXPECT_EQ(g.PanelWidth, 180);
  EXPECT_EQ(g.WindowRect, f.WindowRect);
}

}  // namespace
