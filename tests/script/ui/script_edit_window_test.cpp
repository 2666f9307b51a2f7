// The script editor window in the windowed program as it starts (driver, settings, every
// window) on a bench with a virtual 24C02: opened from the main window's File menu,
// edited, run, stopped, and asked before the program closes.
#include "script/ui/script_edit_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTextBlock>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ui/gui_session.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_dialogs.h"
#include "hexedit/ui/hex_edit_window.h"
#include "hw/ports.h"
#include "support/fake_dialogs.h"

namespace {

namespace fs = std::filesystem;
using platform::TModalResult;

std::string Slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ScriptEditWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As in the program: the run's thread hands window work to this thread through the
    // event loop; the scripted user answers the questions.
    app::ui::InstallQtHooks();
    platform::SetDialogs(&dialogs);
    hw::ResetPortState();
    dir = fs::path(testing::TempDir()) / ("script-window-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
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
    editor = session->ScriptEditor();
    ASSERT_NE(editor, nullptr);
    // The windows are painted while the tests let events run; the main window comes up
    // first, as when the program starts.
    main->show();
    main->grab();
  }
  void TearDown() override {
    session.reset();
    app::ui::RemoveQtHooks();
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  // Lets the event loop run (the run's thread posts its steps to it) until `done`.
  template <class Pred>
  bool PumpUntil(Pred done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  QStringList Pane() const { return editor->MessagePane()->toPlainText().split('\n'); }
  void SetText(const QString& text) {
    editor->Editor()->selectAll();
    editor->Editor()->insertPlainText(text);
  }
  QStringList MenuTitles() const {
    QStringList titles;
    for (auto* a : main->menuBar()->actions()) titles << a->text().remove('&');
    return titles;
  }

  testing_support::TFakeDialogs dialogs;
  fs::path dir;
  std::vector<uint8_t> chip;
  app::ui::TGuiOptions options;
  std::unique_ptr<app::ui::TGuiSession> session;
  app::ui::TMainWindow* main = nullptr;
  script::ui::TScriptEditWindow* editor = nullptr;
};

// The whole way a user goes: File → Open, an edit, the main tool bar's Run, a script that
// reads the chip over its own I2C master into the hex editor's page, and Save.
TEST_F(ScriptEditWindowTest, OpenEditRunAndSaveFromTheMainWindow) {
  EXPECT_FALSE(editor->isVisible());  // only the main window is shown at start
  Write("read.usc", "program Read;\nbegin\nend.\n");
  dialogs.fileNames.push_back(Path("read.usc"));
  main->FindAction("OpenAction")->trigger();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), "read.usc");
  EXPECT_EQ(editor->Editor()->toPlainText(), "program Read;\nbegin\nend.");
  EXPECT_EQ(main->Model().Recent().front(), Path("read.usc"));
  EXPECT_EQ(MenuTitles(), (QStringList{"File", "Edit", "Script", "Tools", "Window", "Help"}));

  // File → New now follows the script editor: a new script, no question.
  main->FindAction("NewAction")->trigger();
  EXPECT_TRUE(editor->windowTitle().startsWith("Untitled")) << editor->windowTitle().toStdString();
  ASSERT_TRUE(main->OpenFile(QString::fromStdString(Path("read.usc"))));
  session->HexEditor()->NewAction->trigger();  // a hex editor page for the script to fill
  main->ActivateChildMenus(editor);
  SetText(
      "program Read;\n"
      "var b: byte; i: integer;\n"
      "begin\n"
      "  PowerOn;\n"
      "  SetSizeHexEdit(4);\n"
      "  StartI2C; WriteByteAI2C($A0); WriteByteAI2C(2);\n"
      "  StartI2C; WriteByteAI2C($A1);\n"
      "  for i := 0 to 3 do begin\n"
      "    if i < 3 then ReadByteAI2C(b) else ReadByteI2C(b);\n"
      "    SetByteHexEdit(i, b);\n"
      "  end;\n"
      "  StopI2C;\n"
      "  PowerOff;\n"
      "  AddMsgDebug('read ' + IntToHex(GetByteHexEdit(0), 2));\n"
      "end.");
  EXPECT_EQ(editor->windowTitle(), "read.usc - Modified");
  QAction* run = main->FindAction("ScriptRunBtn");
  ASSERT_TRUE(run->isEnabled());
  run->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !editor->Model().Running(); }));
  EXPECT_EQ(Pane(), (QStringList{"Succesfully compiled",
                                 "read " + QString("%1").arg(chip[2], 2, 16, QChar('0')).toUpper(),
                                 "Successfully executed"}));
  auto& buffer = session->HexEditor()->Model().CurrentPage()->Bytescope1;
  ASSERT_EQ(buffer.DataSize(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer.GetByte(i), chip[size_t(2 + i)]) << i;

  // The user goes back to the editor; the File menu's Save follows it.
  main->ActivateChildMenus(editor);
  main->FindAction("SaveAction")->trigger();
  EXPECT_EQ(editor->windowTitle(), "read.usc");
  EXPECT_EQ(Slurp(Path("read.usc")), editor->Editor()->toPlainText().toStdString() + "\n");
}

// Run, Stop and Pause with their enabling, on a script that never ends by itself.
TEST_F(ScriptEditWindowTest, StopAndPauseEndAnEndlessLoop) {
  SetText("program Loop;\nvar n: integer;\nbegin\n  while true do n := n + 1;\nend.");
  for (const char* end : {"ScriptStopBtn", "PauseAction"}) {
    editor->RunAction->trigger();
    ASSERT_TRUE(PumpUntil([&] { return editor->StopAction->isEnabled(); })) << end;
    EXPECT_FALSE(editor->RunAction->isEnabled());
    EXPECT_FALSE(main->FindAction("ScriptRunBtn")->isEnabled());
    EXPECT_TRUE(main->FindAction("ScriptStopBtn")->isEnabled());
    EXPECT_TRUE(editor->Model().Running());
    if (QAction* a = main->FindAction(end))
      a->trigger();
    else
      editor->PauseAction->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !editor->Model().Running(); })) << end;
    EXPECT_EQ(Pane().back(), "Successfully executed") << end;
    EXPECT_TRUE(editor->RunAction->isEnabled());
    EXPECT_FALSE(editor->StopAction->isEnabled());
    EXPECT_FALSE(main->FindAction("ScriptStopBtn")->isEnabled());
  }
}

// Errors put the caret where they are: at once for a compile error, by double-clicking
// the pane's line for it and for a run-time error.
TEST_F(ScriptEditWindowTest, ErrorsPutTheCaretOnTheirPosition) {
  SetText("program E;\nbegin\n  Undeclared := 1;\nend.");
  editor->RunAction->trigger();
  EXPECT_FALSE(editor->Model().Running());
  ASSERT_GE(Pane().size(), 2);
  EXPECT_EQ(Pane()[0], "Failed when compiling");
  EXPECT_TRUE(Pane()[1].startsWith("[Error] (3:3)")) << Pane()[1].toStdString();
  QTextCursor caret = editor->Editor()->textCursor();
  EXPECT_EQ(caret.blockNumber(), 2);
  EXPECT_EQ(caret.positionInBlock(), 2);

  SetText("program R;\nvar a: integer;\nbegin\n  a := 0;\n  a := 10 div a;\nend.");
  editor->RunAction->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !editor->Model().Running(); }));
  const QString last = Pane().back();
  EXPECT_TRUE(last.startsWith("[Runtime Error] : ")) << last.toStdString();
  editor->Editor()->moveCursor(QTextCursor::Start);
  EXPECT_FALSE(editor->GoToMessage(0));  // "Succesfully compiled" has no position
  ASSERT_TRUE(editor->GoToMessage(int(Pane().size()) - 1));
  EXPECT_EQ(editor->Editor()->textCursor().blockNumber(), 4);
}

// Closing the program asks about a modified script; Cancel keeps everything, Yes writes.
TEST_F(ScriptEditWindowTest, TheProgramAsksBeforeClosingOverAModifiedScript) {
  Write("keep.usc", "program K;\nbegin\nend.\n");
  ASSERT_TRUE(main->OpenFile(QString::fromStdString(Path("keep.usc"))));
  EXPECT_TRUE(main->CloseQueryAll());  // unmodified: no question
  EXPECT_TRUE(dialogs.messages.empty());
  SetText("program K2;\nbegin\nend.");
  dialogs.answers = {TModalResult::Cancel, TModalResult::Yes};
  EXPECT_FALSE(main->CloseQueryAll());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Save changes to " + Path("keep.usc") + "?");
  EXPECT_EQ(Slurp(Path("keep.usc")), "program K;\nbegin\nend.\n");
  EXPECT_TRUE(main->CloseQueryAll());
  EXPECT_EQ(Slurp(Path("keep.usc")), "program K2;\nbegin\nend.\n");
}

// Tools shows the window, Window toggles it; its place is kept for the next start.
TEST_F(ScriptEditWindowTest, MenusShowTheWindowAndItsPlaceIsKept) {
  main->FindAction("ScriptEditorShowAction")->trigger();
  EXPECT_TRUE(editor->isVisible());
  main->FindAction("ScriptEditorAction")->trigger();
  EXPECT_FALSE(editor->isVisible());
  main->FindAction("ScriptEditorAction")->trigger();
  EXPECT_TRUE(editor->isVisible());
  editor->setGeometry(40, 50, 500, 420);
  const QRect placed = editor->geometry();
  session->ShutDown();
  session = std::make_unique<app::ui::TGuiSession>();
  int code = -1;
  ASSERT_TRUE(session->Start(options, code));
  EXPECT_EQ(session->ScriptEditor()->geometry(), placed);
}

}  // namespace
