// The main window's model: where files go, the recent list, what is read at creation and
// written at the end.
#include "app/main_form.h"

#include <gtest/gtest.h>

#include "hw/ports.h"
#include "support/bench_fixture.h"

namespace {

using app::RouteOf;
using app::TFileRoute;
using app::TMainForm;

TEST(FileRoute, ByTheLastThreeCharactersInLowerCase) {
  const struct {
    const char* name;
    TFileRoute route;
  } cases[] = {
      {"trace.LTF", TFileRoute::Analyser}, {"/x/y.ltf", TFileRoute::Analyser},
      {"logic.VCD", TFileRoute::Analyser}, {"test.usc", TFileRoute::ScriptEditor},
      {"a.s19", TFileRoute::HexEditor},    {"notes.txt", TFileRoute::HexEditor},
      {"ltf", TFileRoute::Analyser},       {"xltf", TFileRoute::Analyser},
      {"lt", TFileRoute::HexEditor},       {"", TFileRoute::HexEditor},
  };
  for (const auto& c : cases) EXPECT_EQ(RouteOf(c.name), c.route) << c.name;
}

class MainFormTest : public testing_support::BenchTest {};

TEST_F(MainFormTest, EmptySettingsShowNoRecentItemsAndCalibrateOnTheBench) {
  platform::TSettingsStore store;
  TMainForm form(store);
  form.FormCreate();
  for (const auto& item : form.RecentItems()) EXPECT_FALSE(item.Visible);
  EXPECT_TRUE(form.Recent().empty());
  EXPECT_FALSE(form.StoredBounds().has_value());
  // The bench measured its own timing: nothing to ask of the user.
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
  EXPECT_NEAR(hw::Ports().Delay, 500000, 5000);
  EXPECT_EQ(hw::Ports().CycleTime, 1000u);
  EXPECT_EQ(form.PowerCaption(), "Power ON");

  // A bench whose clock never ticks cannot be measured: the reminder it is.
  hw::Ports().Delay = 0;
  hw::Ports().CycleTime = 0;
  bench->SetRtcTicking(false);
  TMainForm again(store);
  again.FormCreate();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, "Warning");
  EXPECT_EQ(dialogs.messages[0].text.substr(0, 46),
            "You have to calibrate programmer and analyser!");
}

TEST_F(MainFormTest, RecentListKeepsFourNewestFirstWithDuplicatesAndSurvivesARestart) {
  platform::TSettingsStore store;
  {
    TMainForm form(store);
    form.FormCreate();
    for (const char* name : {"a.bin", "b.hex", "c.s19", "c.s19", "d.bin"}) form.AddRecentFile(name);
    EXPECT_EQ(form.Recent(), (std::vector<std::string>{"d.bin", "c.s19", "c.s19", "b.hex"}));
    form.FormDestroy({10, 20, 650, 120});
  }
  EXPECT_EQ(store.ReadString(TMainForm::kRecentSection, "File0", ""), "d.bin");
  EXPECT_EQ(store.ReadString(TMainForm::kRecentSection, "File3", ""), "b.hex");

  TMainForm again(store);
  again.FormCreate();
  EXPECT_EQ(again.Recent(), (std::vector<std::string>{"d.bin", "c.s19", "c.s19", "b.hex"}));
  EXPECT_EQ(again.RecentItems()[1].Caption, "c.s19");
  EXPECT_EQ(again.RecentItems()[3].Name, "RecentFile3");
  ASSERT_TRUE(again.StoredBounds().has_value());
  EXPECT_EQ(*again.StoredBounds(), (platform::TRect{10, 20, 650, 120}));
}

TEST_F(MainFormTest, AShorterListLeavesNoStaleValuesBehind) {
  platform::TSettingsStore store;
  for (int i = 0; i < 4; ++i)
    store.WriteString(TMainForm::kRecentSection, "File" + std::to_string(i), "old");
  store.WriteString(TMainForm::kRecentSection, "File1", "");  // an empty value is no entry
  TMainForm form(store);
  form.FormCreate();
  EXPECT_EQ(form.Recent().size(), 3u);
  EXPECT_FALSE(form.RecentItems()[1].Visible);
  form.FormDestroy({});
  EXPECT_FALSE(store.ValueExists(TMainForm::kRecentSection, "File3"));
}

TEST_F(MainFormTest, PowerCaptionNamesWhatTheNextUseDoes) {
  hw::PowerOn();  // the adapter power was already on when the program started
  platform::TSettingsStore store;
  TMainForm form(store);
  form.FormCreate();
  EXPECT_EQ(form.PowerCaption(), "Power OFF");
  form.PowerActionExecute();
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_EQ(form.PowerCaption(), "Power ON");
  form.PowerActionExecute();
  EXPECT_TRUE(hw::IsPowerOn());
  EXPECT_EQ(form.PowerCaption(), "Power OFF");
}

TEST(MainFormCaption, SaysWhenItRunsOnTheBench) {
  EXPECT_EQ(TMainForm::Caption(false), " Quorvane - Varnix v2.2");
  EXPECT_EQ(TMainForm::Caption(true), " Quorvane - Varnix v2.2 [simulated bench]");
}

}  // namespace
