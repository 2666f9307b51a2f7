// The script editor's model: the document and its file handling, and runs on their own
// thread with the test thread standing in for the UI thread.
#include "script/script_edit_form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hexedit/untitled.h"
#include "platform/priority.h"
#include "script/script_windows.h"
#include "script/ui_thread_pump.h"
#include "support/bench_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::TModalResult;
using script::TRunResult;
using script::TScriptEditForm;
using sim::TLine;

std::string Slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ScriptEditFormTest : public testing_support::BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    hw::Ports().Delay = 500000;
    script::ResetLibraryState();
    framework::MessageForm().ClearMessagesClick();
    dir = testing::TempDir() + "script-form-" + std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    script::ResetLibraryState();
    BenchTest::TearDown();
  }
  std::string File(const std::string& name) const { return dir + "/" + name; }

  // Runs the editor's text to its end, pumping the UI thread's work meanwhile.
  void RunToEnd(TScriptEditForm& form) {
    form.RunActionExecute();
    pump.RunUntil([&] { return !form.Running(); });
    form.WaitForEnd();
  }

  std::string dir;
  script_test::TUiThreadPump pump;
};

TEST_F(ScriptEditFormTest, NewDocumentAndCaptionRules) {
  TScriptEditForm form;
  EXPECT_EQ(form.EditMemo.Lines, (std::vector<std::string>{"Program Prog1;", "begin", "end."}));
  EXPECT_TRUE(hexedit::IsUntitledName(form.FileName()));
  EXPECT_EQ(form.Caption(), form.FileName());
  EXPECT_FALSE(form.StopAction.Enabled);
  EXPECT_TRUE(form.RunAction.Enabled);

  std::ofstream(File("test.usc")) << "program T;\r\nbegin\r\n  AddMsgDebug('x');\r\nend.\r\n";
  ASSERT_TRUE(form.OpenFile(File("test.usc")));
  EXPECT_EQ(form.Caption(), "test.usc");
  EXPECT_EQ(form.EditMemo.Lines.size(), 4u);
  EXPECT_EQ(form.EditMemo.Lines[2], "  AddMsgDebug('x');");
  form.EditText(form.EditMemo.Text() + "\n// more");
  EXPECT_EQ(form.Caption(), "test.usc - Modified");

  for (const auto& [name, base] :
       std::vector<std::pair<std::string, std::string>>{{"C:\\work\\test.usc", "test.usc"},
                                                        {"C:test.usc", "test.usc"},
                                                        {"/home/u/test.usc", "test.usc"},
                                                        {"Untitled4", "Untitled4"}})
    EXPECT_EQ(script::BaseNameOf(name), base) << name;

  const std::string before = form.FileName();
  form.MsgMemo = {"old"};
  form.NewActionExecute();  // no question about the unsaved edit
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(form.MsgMemo.empty());
  EXPECT_FALSE(form.EditMemo.Modified);
  EXPECT_EQ(form.EditMemo.Lines.size(), 3u);
  EXPECT_NE(form.FileName(), before);
  EXPECT_EQ(form.Caption(), form.FileName());
}

TEST_F(ScriptEditFormTest, SavingAsksForNamesAndBeforeOverwriting) {
  TScriptEditForm form;
  std::vector<std::string> recent;
  form.OnAddRecentFile = [&](const std::string& n) { recent.push_back(n); };
  form.EditText("program A;\nbegin\nend.");

  // Untitled: Save asks for a name; a cancelled dialog saves nothing.
  form.SaveActionExecute();
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].defaultExt, "usc");
  EXPECT_EQ(dialogs.fileRequests[0].filter, "Script File(*.usc)|*.usc");
  EXPECT_EQ(dialogs.fileRequests[0].fileName, "");
  EXPECT_TRUE(form.EditMemo.Modified);
  dialogs.fileNames.push_back(File("a.usc"));
  form.SaveActionExecute();
  EXPECT_EQ(Slurp(File("a.usc")), "program A;\nbegin\nend.\n");
  EXPECT_EQ(form.FileName(), File("a.usc"));
  EXPECT_EQ(form.Caption(), "a.usc");
  EXPECT_FALSE(form.EditMemo.Modified);
  EXPECT_EQ(recent, std::vector<std::string>{File("a.usc")});

  // Named: Save writes back without a question.
  form.EditText("program B;\nbegin\nend.");
  form.SaveActionExecute();
  EXPECT_EQ(Slurp(File("a.usc")), "program B;\nbegin\nend.\n");
  EXPECT_TRUE(dialogs.messages.empty());

  // Save As over another existing file asks; No writes nothing and changes nothing.
  std::ofstream(File("b.usc")) << "keep";
  form.EditText("program C;\nbegin\nend.");
  dialogs.fileNames.push_back(File("b.usc"));
  dialogs.answers.push_back(TModalResult::No);
  form.SaveAsActionExecute();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, "Warning");
  EXPECT_EQ(dialogs.messages[0].text, "File Exists. Overwrite?");
  EXPECT_EQ(dialogs.messages[0].buttons, unsigned(platform::mbYes | platform::mbNo));
  EXPECT_EQ(dialogs.fileRequests.back().fileName, File("a.usc"));
  EXPECT_EQ(Slurp(File("b.usc")), "keep");
  EXPECT_EQ(form.FileName(), File("a.usc"));
  EXPECT_TRUE(form.EditMemo.Modified);
  dialogs.fileNames.push_back(File("b.usc"));
  dialogs.answers.push_back(TModalResult::Yes);
  form.SaveAsActionExecute();
  EXPECT_EQ(Slurp(File("b.usc")), "program C;\nbegin\nend.\n");
  EXPECT_EQ(form.FileName(), File("b.usc"));
  EXPECT_EQ(recent.back(), File("b.usc"));

  // A failed write is no success: name and modified flag stay.
  form.EditText("program D;\nbegin\nend.");
  EXPECT_FALSE(form.SaveToFile(File("no-such-dir/d.usc")));
  EXPECT_FALSE(form.LastError().empty());
  // and the user is told why.
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().caption, "Warning");
  EXPECT_EQ(dialogs.messages.back().text, form.LastError());
  EXPECT_EQ(form.FileName(), File("b.usc"));
  EXPECT_TRUE(form.EditMemo.Modified);
}

TEST_F(ScriptEditFormTest, CloseQuerySavesAnUntitledScriptUnderItsOwnName) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  {
    TScriptEditForm form;
    EXPECT_TRUE(form.CloseQuery());  // unmodified: no question
    EXPECT_TRUE(dialogs.messages.empty());

    form.EditText("program U;\nbegin\nend.");
    dialogs.answers = {TModalResult::Cancel, TModalResult::No, TModalResult::Yes};
    EXPECT_FALSE(form.CloseQuery());
    EXPECT_TRUE(form.CloseQuery());
    EXPECT_FALSE(fs::exists(form.FileName()));
    EXPECT_TRUE(form.CloseQuery());
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[0].text, "Save changes to " + form.FileName() + "?");
    EXPECT_EQ(dialogs.messages[0].buttons,
              unsigned(platform::mbYes | platform::mbNo | platform::mbCancel));
    // Yes wrote the untitled name into the current directory, without a dialog.
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_EQ(Slurp(dir + "/" + form.FileName()), "program U;\nbegin\nend.\n");
    EXPECT_FALSE(form.EditMemo.Modified);
  }
  fs::current_path(cwd);
}

// Opening a file that cannot be read leaves the document as it was, so a later Save
// cannot write the old text over the file the user meant to open.
TEST_F(ScriptEditFormTest, AFileThatDoesNotOpenLeavesTheDocumentAlone) {
  TScriptEditForm form;
  std::vector<std::string> recent;
  form.OnAddRecentFile = [&](const std::string& n) { recent.push_back(n); };
  form.EditText("program Mine;\nbegin\nend.");
  const std::string name = form.FileName();
  EXPECT_FALSE(form.OpenFile(File("missing.usc")));
  EXPECT_NE(form.LastError().find("missing.usc"), std::string::npos);
  EXPECT_EQ(form.FileName(), name);
  EXPECT_EQ(form.EditMemo.Lines[0], "program Mine;");
  EXPECT_TRUE(form.EditMemo.Modified);
  EXPECT_TRUE(recent.empty());
}

TEST_F(ScriptEditFormTest, RunReportsEachOutcomeInTheMessagePane) {
  struct Case {
    const char* what;
    std::string src;
    TRunResult result;
    std::vector<std::string> first;  // the pane's first lines
    std::string last;                // and its last
  };
  const std::string divSrc =
      "program P;\nvar i: Integer;\nbegin\n  i := 0;\n  i := 10 div i;\nend.";
  const Case cases[] = {
      {"hello",
       "program P;\nbegin\n  AddMsgDebug('hello');\nend.",
       TRunResult::Executed,
       {"Succesfully compiled", "hello"},
       "Successfully executed"},
      {"hints only",
       "program P;\nvar unused: Integer;\nbegin\nend.",
       TRunResult::Executed,
       {"Succesfully compiled", "[Hint] (2:5): Variable 'unused' never used"},
       "Successfully executed"},
      {"foreign unit",
       "program P;\nuses Windows;\nbegin\nend.",
       TRunResult::CompileFailed,
       {"Failed when compiling"},
       ""},
      {"syntax error",
       "program P;\nbegin\n  i := ;\nend.",
       TRunResult::CompileFailed,
       {"Failed when compiling"},
       ""},
      {"division by zero",
       divSrc,
       TRunResult::RuntimeError,
       {"Succesfully compiled"},
       "[Runtime Error] : Division by zero in 0 at " + std::to_string(divSrc.find("i := 10"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptEditForm form;
    form.EditText(c.src);
    RunToEnd(form);
    EXPECT_EQ(form.LastResult(), c.result);
    ASSERT_GE(form.MsgMemo.size(), c.first.size());
    EXPECT_EQ(std::vector<std::string>(form.MsgMemo.begin(), form.MsgMemo.begin() + c.first.size()),
              c.first);
    if (c.result == TRunResult::CompileFailed) {
      // The compiler's error follows, and the editor has the focus.
      ASSERT_EQ(form.MsgMemo.size(), 2u);
      EXPECT_EQ(form.MsgMemo[1].rfind("[Error]", 0), 0u) << form.MsgMemo[1];
      EXPECT_TRUE(form.EditMemo.Focused);
    } else {
      EXPECT_EQ(form.MsgMemo.back(), c.last);
    }
    EXPECT_TRUE(form.RunAction.Enabled);
    EXPECT_FALSE(form.StopAction.Enabled);
  }
}

TEST_F(ScriptEditFormTest, TheCaretGoesToTheFirstError) {
  TScriptEditForm form;
  const std::string src = "program P;\nuses Windows;\nbegin\nend.";
  form.EditText(src);
  RunToEnd(form);
  EXPECT_EQ(form.EditMemo.SelStart, static_cast<int>(src.find("Windows")));
}

TEST_F(ScriptEditFormTest, StopAndPauseEndAnEndlessLoop) {
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "Pause" : "Stop");
    TScriptEditForm form;
    form.EditText("program P;\nbegin\n  AddMsgDebug('looping');\n  while True do ;\nend.");
    form.RunActionExecute();
    pump.RunUntil([&] { return Contains(form.MsgMemo, "looping"); });
    EXPECT_TRUE(form.Running());
    EXPECT_FALSE(form.RunAction.Enabled);
    EXPECT_TRUE(form.StopAction.Enabled);
    form.RunActionExecute();  // one run at a time: nothing happens
    EXPECT_EQ(form.MsgMemo.back(), "looping");
    pause ? form.PauseActionExecute() : form.StopActionExecute();
    pump.RunUntil([&] { return !form.Running(); });
    form.WaitForEnd();
    EXPECT_EQ(form.MsgMemo.back(), "Successfully executed");
    EXPECT_EQ(form.LastResult(), TRunResult::Executed);
    EXPECT_TRUE(form.RunAction.Enabled);
    EXPECT_FALSE(form.StopAction.Enabled);
  }
}

TEST_F(ScriptEditFormTest, ARunStartsWithTheBusesResetTheComPortOpenAndHighPriority) {
  TScriptEditForm form;
  form.EditText(
      "program P;\nbegin\n  if WriteByteCom($55) then AddMsgDebug('com open');\n"
      "  AddMsgDebug(IntToStr(Ord(Check_In2)));\nend.");
  hw::Out3_lo();
  hw::Out4_hi();
  hw::Out5_hi();
  bench->ResetProbe();
  platform::ClearPriorityLog();
  RunToEnd(form);
  EXPECT_EQ(form.MsgMemo.back(), "Successfully executed");
  EXPECT_TRUE(Contains(form.MsgMemo, "com open"));
  // The I2C stop came first (SDA low, then released), then the SPI reset.
  const auto sda = bench->Probe().EventsOf(TLine::Out4);
  ASSERT_EQ(sda.size(), 3u);
  EXPECT_FALSE(sda[0].level);
  EXPECT_TRUE(sda[1].level);
  EXPECT_FALSE(sda[2].level);
  EXPECT_TRUE(bench->Level(TLine::Out3));
  EXPECT_FALSE(bench->Level(TLine::Out4));
  EXPECT_FALSE(bench->Level(TLine::Out5));
  EXPECT_EQ(script::LibraryState().I2cClockCycles.load(), 10u);
  EXPECT_EQ(script::LibraryState().SpiWriteCycles.load(), 5000u);
  EXPECT_EQ(hw::Ports().ComHandle.load(), -1);  // closed again
  const auto log = platform::PriorityLog();
  EXPECT_EQ(log, (std::vector<platform::TPriorityClass>{platform::TPriorityClass::High,
                                                        platform::TPriorityClass::Normal}));

  // A COM port that does not open: the warning, and the run goes on without it.
  bench->SetPortFile("COM2", sim::TPortFile::Absent);
  RunToEnd(form);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "COM2 is not open! See Options Com Port.");
  EXPECT_FALSE(Contains(form.MsgMemo, "com open"));
  EXPECT_EQ(form.MsgMemo.back(), "Successfully executed");
}

// Whatever a script does to a window happens on the UI thread, never on its own.
TEST_F(ScriptEditFormTest, WindowsAreOnlyTouchedOnTheUiThread) {
  std::set<std::thread::id> threads;
  auto note = [&] { threads.insert(std::this_thread::get_id()); };
  class TRecordingWindows final : public script::IScriptWindows {
   public:
    explicit TRecordingWindows(std::function<void()> n) : note_(std::move(n)) {}
    hexedit::TBytescope* CurrentHexPage() override { return note_(), &page; }
    void ShowHexEditWindow() override { note_(); }
    void HideHexEditWindow() override { note_(); }
    script::IScriptAnalyserPage* CurrentAnalyserPage() override { return note_(), &trace; }
    hexedit::TBytescope page;
    script::TTracePage trace;

   private:
    std::function<void()> note_;
  } windows(note);
  windows.page.TakeContent({0, 0}, "b.bin");
  windows.trace.OnLine = [&](const std::string&) { note(); };
  TScriptEditForm form;
  form.SetWindows(&windows);
  form.OnMsgLine = [&](const std::string&) { note(); };
  framework::MessageForm().OnLine = [&](const std::string&) { note(); };
  form.EditText(
      "program P;\nvar b: Boolean;\nbegin\n  SetByteHexEdit(1, GetSizeHexEdit); ShowHexEdit;\n"
      "  AddMsg('m'); AddMsgAnalyser('a'); b := SetSamplePos(0);\n  AddMsgDebug('d');\nend.");
  RunToEnd(form);
  framework::MessageForm().OnLine = nullptr;
  EXPECT_EQ(form.MsgMemo.back(), "Successfully executed");
  EXPECT_EQ(windows.page.GetByte(1), 2);
  EXPECT_EQ(windows.trace.DecodeList, std::vector<std::string>{"a"});
  EXPECT_EQ(threads, std::set<std::thread::id>{pump.UiThread()});
}

}  // namespace
