// The main window over stand-in document windows: re-pointed commands, merged menus,
// routing, the recent list and the close question; and a whole start on the bench.
#include "app/ui/main_window.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTextBrowser>
#include <QWidget>
#include <memory>

#include "app/ui/gui_session.h"
#include "app/ui/qt_dialogs.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "support/bench_fixture.h"

namespace {

using app::ui::IChildWindow;
using app::ui::TMainWindow;

// A document window that records what the main window asks of it.
class TFakeChild : public IChildWindow {
 public:
  explicit TFakeChild(QString name) : name_(std::move(name)) {
    for (auto* a : {&save, &saveAs, &close, &print, &newAction, &undo, &cut}) a->setEnabled(true);
    menu.setTitle("Edit");
  }
  QWidget* Window() override { return &window; }
  QString ComponentName() const override { return name_; }
  TCommands Commands() override {
    TCommands c;
    c.Save = &save;
    c.SaveAs = &saveAs;
    c.Close = &close;
    c.Print = &print;
    c.New = &newAction;
    c.Undo = &undo;
    c.Cut = &cut;
    return c;
  }
  QList<QPair<int, QMenu*>> ChildMenus() override { return {{2, &menu}}; }
  bool OpenFile(const QString& name) override {
    opened << name;
    return true;
  }
  bool CloseQuery() override {
    ++asked;
    return mayClose;
  }
  void WriteSettings() override { ++settingsWritten; }

  QWidget window;
  QAction save{"Save"}, saveAs{"Save As"}, close{"Close"}, print{"Print"}, newAction{"New"},
      undo{"Undo"}, cut{"Cut"};
  QMenu menu;
  QStringList opened;
  int asked = 0, settingsWritten = 0;
  bool mayClose = true;

 private:
  QString name_;
};

class MainWindowTest : public testing_support::BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    form = std::make_unique<app::TMainForm>(store);
    window = std::make_unique<TMainWindow>(*form, bench.get());
    window->SetHexEditor(&hex);
    dialogs.messages.clear();
  }
  int Triggers(QAction& target, const QString& proxy) {
    int n = 0;
    auto c = QObject::connect(&target, &QAction::triggered, [&n] { ++n; });
    window->FindAction(proxy)->trigger();
    QObject::disconnect(c);
    return n;
  }
  QStringList MenuTitles() {
    QStringList out;
    for (auto* a : window->menuBar()->actions()) out << a->text().remove('&');
    return out;
  }

  platform::TSettingsStore store;
  std::unique_ptr<app::TMainForm> form;
  TFakeChild hex{"HexEditForm"}, analyser{"AnalyserForm"}, other{"CompareForm"};
  std::unique_ptr<TMainWindow> window;
};

TEST_F(MainWindowTest, FileCommandsStayDisabledUntilAChildHooksThem) {
  for (const char* name : {"SaveAction", "SaveAsAction", "CloseAction", "PrintAction"})
    EXPECT_FALSE(window->FindAction(name)->isEnabled()) << name;
  window->ActivateChildMenus(&other);  // not a document window: nothing changes
  EXPECT_FALSE(window->FindAction("SaveAction")->isEnabled());

  window->ActivateChildMenus(&hex);
  EXPECT_EQ(Triggers(hex.save, "SaveAction"), 1);
  EXPECT_EQ(Triggers(hex.save, "SaveBtn"), 1);
  EXPECT_EQ(Triggers(hex.print, "PrintAction"), 1);
  EXPECT_EQ(Triggers(hex.cut, "CutBtn"), 1);
  EXPECT_EQ(Triggers(hex.newAction, "NewAction"), 1);

  // The analyser takes Save, Save As and Close; Print and the edit buttons stay the hex
  // editor's.
  window->ActivateChildMenus(&analyser);
  EXPECT_EQ(Triggers(analyser.save, "SaveAction"), 1);
  EXPECT_EQ(Triggers(analyser.close, "CloseAction"), 1);
  EXPECT_EQ(Triggers(hex.print, "PrintAction"), 1);
  EXPECT_EQ(Triggers(hex.undo, "UndoBtn"), 1);

  // A disabled child command disables the main window's.
  window->ActivateChildMenus(&hex);
  hex.save.setEnabled(false);
  EXPECT_FALSE(window->FindAction("SaveAction")->isEnabled());
  EXPECT_EQ(Triggers(hex.save, "SaveAction"), 0);
}

TEST_F(MainWindowTest, TheActiveChildsMenusAppearBetweenTheMainMenusByGroup) {
  EXPECT_EQ(MenuTitles(), (QStringList{"File", "Tools", "Window", "Help"}));
  window->ActivateChildMenus(&hex);
  EXPECT_EQ(MenuTitles(), (QStringList{"File", "Edit", "Tools", "Window", "Help"}));
  analyser.menu.setTitle("Analyser");
  window->ActivateChildMenus(&analyser);  // the previous child's menus leave
  EXPECT_EQ(MenuTitles(), (QStringList{"File", "Analyser", "Tools", "Window", "Help"}));
}

TEST_F(MainWindowTest, FilesGoWhereTheirExtensionSays) {
  EXPECT_TRUE(window->OpenFile("/tmp/a.s19"));
  EXPECT_TRUE(window->OpenFile("notes.txt"));
  EXPECT_EQ(hex.opened, (QStringList{"/tmp/a.s19", "notes.txt"}));
  // No analyser window in this version: the user is told, the hex editor gets nothing.
  EXPECT_FALSE(window->OpenFile("trace.LTF"));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Analyser files cannot be opened in this version of Varnix.");
  window->SetAnalyser(&analyser);
  EXPECT_TRUE(window->OpenFile("trace.LTF"));
  EXPECT_EQ(analyser.opened, (QStringList{"trace.LTF"}));
  EXPECT_EQ(hex.opened.size(), 2);
}

TEST_F(MainWindowTest, RecentItemsFollowTheListAndOpenTheirFile) {
  for (const char* name : {"a.bin", "b&c.hex", "b&c.hex", "d.s19", "e.bin"})
    window->AddRecentFile(name);
  const auto items = window->RecentActions();
  ASSERT_EQ(items.size(), 4);
  for (auto* item : items) EXPECT_TRUE(item->isVisible());
  EXPECT_EQ(items[0]->text(), "e.bin");
  EXPECT_EQ(items[1]->text(), "d.s19");
  EXPECT_EQ(items[2]->text(), "b&&c.hex");  // shown as typed, no hot-key letter
  items[2]->trigger();
  EXPECT_EQ(hex.opened, (QStringList{"b&c.hex"}));
}

TEST_F(MainWindowTest, CloseAsksEveryDocumentWindowEvenAfterARefusal) {
  window->SetAnalyser(&analyser);
  analyser.mayClose = false;
  EXPECT_FALSE(window->CloseQueryAll());
  EXPECT_EQ(analyser.asked, 1);
  EXPECT_EQ(hex.asked, 1);
  window->show();
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  analyser.mayClose = true;
  EXPECT_TRUE(window->close());
}

TEST_F(MainWindowTest, PowerCommandSwitchesTheAdapterAndRenamesItself) {
  QAction* power = window->FindAction("PowerAction");
  EXPECT_EQ(power->text(), "Power ON");
  power->trigger();
  EXPECT_TRUE(hw::IsPowerOn());
  EXPECT_EQ(power->text(), "Power OFF");
  power->trigger();
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_EQ(power->text(), "Power ON");
}

// A whole start and end on a bench that starts without port access, as the program does.
TEST(GuiSession, StartsOnTheBenchWithAnEmptySettingsFileAndWritesItAtTheEnd) {
  testing_support::TFakeDialogs dialogs;
  hw::ResetPortState();
  const std::string settings = testing::TempDir() + "gui-session-" + std::to_string(getpid());
  std::remove(settings.c_str());
  app::ui::TGuiOptions options;
  options.settingsPath = settings;
  options.lpt = "LPT2";  // for this run only
  sim::TBenchConfig config;
  config.startDenied = true;
  auto bench = std::make_unique<sim::TBench>(config);
  {
    app::ui::TGuiSession session;
    int code = -1;
    ASSERT_TRUE(session.Start(std::move(bench), options, code));
    EXPECT_EQ(code, 0);
    // The bench calibrated itself: nothing to remind of.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text;
    EXPECT_NE(hw::Ports().Delay, 0u);
    EXPECT_NE(hw::Ports().CycleTime, 0u);
    auto* main = session.MainWindow();
    EXPECT_TRUE(main->windowTitle().endsWith("[simulated bench]"));
    for (auto* item : main->RecentActions()) EXPECT_FALSE(item->isVisible());
    ASSERT_NE(session.Bench()->Socket(), nullptr);
    EXPECT_EQ(session.Bench()->Socket()->Name(), "24C02");
    EXPECT_EQ(hw::Ports().PrinterPort, "LPT2");
    main->AddRecentFile("/tmp/x.bin");
    session.ShutDown();
  }
  platform::TSettingsStore stored;
  ASSERT_TRUE(stored.Load(settings, nullptr));
  EXPECT_EQ(stored.ReadString(app::TMainForm::kRecentSection, "File0", ""), "/tmp/x.bin");
  EXPECT_TRUE(stored.ReadRect(app::TMainForm::kPositionValue).has_value());
  EXPECT_TRUE(stored.ValueExists("Controller", "Delay"));
  EXPECT_EQ(stored.ReadString("Controller", "PrinterPort", ""), "LPT1");
  std::remove(settings.c_str());
}

}  // namespace

namespace {

TEST_F(MainWindowTest, HelpContentsShowsTheUserGuide) {
  window->FindAction("ContentsAction")->trigger();
  auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
  ASSERT_NE(browser, nullptr) << (dialogs.messages.empty() ? "" : dialogs.messages[0].text);
  EXPECT_TRUE(browser->toPlainText().contains("Varnix 2.2 user guide"));
  browser->window()->close();
}

}  // namespace

namespace {

TEST(QtFilter, KeepsTheProgramsDescriptionsAndFiltersByTheRealPatterns) {
  EXPECT_EQ(app::ui::QtFilterOf("Script File(*.usc)|*.usc"), "Script File(*.usc)");
  EXPECT_EQ(app::ui::QtFilterOf("Binary File (*.bin)|*.bin|All Files (*.*)|*.*"),
            "Binary File (*.bin);;All Files (*.*)");
  EXPECT_EQ(
      app::ui::QtFilterOf("Motorola S Format (*.s19;*.28;*.s37;*.mot)|*.s19;*.s28;*.s37;*.mot"),
      "Motorola S Format (*.s19;*.28;*.s37;*.mot) (*.s19 *.s28 *.s37 *.mot)");
  EXPECT_EQ(app::ui::QtFilterOf("Hex|*.hex;*.ihx"), "Hex (*.hex *.ihx)");
}

}  // namespace
