// TScriptEditForm: the model of the script editor window. It holds one script document
// (the source lines in EditMemo, its name, its modified flag), the message pane MsgMemo,
// the actions' enabled states, and runs the compiled script on its own thread
// (TExecScript) so the window stays responsive and the run can be stopped.
//
// Threads: every handler runs on the UI thread. The run's thread reaches the form only
// through platform::RunOnUiThread (the action states at its start, the library's message
// pane lines, ScriptFinished at its end). Without an installed UI-thread invoker (command
// line) that work runs on the script thread while the caller waits in WaitForEnd.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "script/engine/engine.h"
#include "script/library.h"

namespace script {

struct TAction {
  std::string Caption;
  std::string Hint;
  std::string ShortCut;
  bool Enabled = true;
};

// The source editor's state: lines, modified flag, caret (a character offset in Text()).
struct TEditMemo {
  std::vector<std::string> Lines;
  bool Modified = false;
  int SelStart = 0;
  bool Focused = false;

  // The lines joined with "\n" (what is compiled; compiler offsets count in it).
  std::string Text() const;
  void SetText(std::string_view text);
};

// How the last Run command ended.
enum class TRunResult {
  None,           // no run yet, or one in progress
  CompileFailed,  // "Failed when compiling"
  NoByteCode,     // "[Error] : Could not get data"
  LoadFailed,     // "[Error] : Could not load data"
  RuntimeError,   // "[Runtime Error] : ..."
  Executed,       // "Successfully executed" (also after Stop and Pause)
};

// The thread of one run, started at creation. Its body opens the COM port, resets the
// script buses, reports the start through `onStart` (on the UI thread), runs the loaded
// script at high priority and closes the port; then its end handler `onTerminate` runs on
// the UI thread. The destructor waits for the thread.
class TExecScript {
 public:
  TExecScript(engine::TExecutor& exec, std::function<void()> onStart,
              std::function<void()> onTerminate);
  ~TExecScript();
  TExecScript(const TExecScript&) = delete;
  TExecScript& operator=(const TExecScript&) = delete;
  // Waits until the thread has ended (not from the thread itself).
  void WaitFor();

 private:
  void Execute();

  engine::TExecutor& exec_;
  std::function<void()> onStart_, onTerminate_;
  std::thread thread_;
};

class TScriptEditForm : private IScriptHost {
 public:
  static constexpr const char* kFailedWhenCompiling = "Failed when compiling";
  static constexpr const char* kSuccesfullyCompiled = "Succesfully compiled";
  static constexpr const char* kCouldNotGetData = "[Error] : Could not get data";
  static constexpr const char* kCouldNotLoadData = "[Error] : Could not load data";
  static constexpr const char* kSuccessfullyExecuted = "Successfully executed";
  static constexpr const char* kSaveDialogDefaultExt = "usc";
  static constexpr const char* kSaveDialogFilter = "Script File(*.usc)|*.usc";
  static constexpr int kInitialWidth = 446;
  static constexpr int kInitialHeight = 407;

  TScriptEditForm();
  // Stops a run in progress and waits for its thread (see WaitForEnd).
  ~TScriptEditForm() override;
  TScriptEditForm(const TScriptEditForm&) = delete;
  TScriptEditForm& operator=(const TScriptEditForm&) = delete;

  // ---- What the window shows ----
  TEditMemo EditMemo;
  std::vector<std::string> MsgMemo;
  // For each line of MsgMemo, the source position it is about (a character offset in
  // EditMemo.Text()), or -1: what double-clicking the line goes to.
  std::vector<int> MsgOffsets;
  const std::string& FileName() const { return fileName_; }
  const std::string& Caption() const { return caption_; }

  TAction NewAction{"New", "New", ""};
  TAction SaveAction{"Save", "Save File", "Ctrl+S"};
  TAction SaveAsAction{"Save As", "Save As File", ""};
  TAction RunAction{"Run", "Run Script", "F9"};
  TAction StopAction{"Stop", "Stop Script", "Ctrl+F2", false};
  TAction PauseAction{"Pause", "", ""};
  // The Edit menu's commands act on the view's text widget itself; Redo does nothing.
  TAction UndoAction{"Undo", "", ""};
  TAction RedoAction{"Redo", "", ""};
  TAction CutAction{"Cut", "", ""};
  TAction CopyAction{"Copy", "", ""};
  TAction PasteAction{"Paste", "", ""};
  TAction DeleteAction{"Delete", "", ""};

  // ---- Document ----
  void FormCreate();  // a new untitled document (also done by the constructor)
  void NewActionExecute();
  // Loads the file's lines. False when it cannot be read: the document stays as it was,
  // so a later Save cannot write the old text over the file that failed to open.
  bool OpenFile(const std::string& name);
  // An empty name means FileName, with no question; another name that exists asks
  // "File Exists. Overwrite?" (No: false, nothing written). False also when writing
  // failed (LastError says why, and a "Warning" box shows it); the name and modified flag then stay
  // as they were.
  bool SaveToFile(const std::string& name);
  void SaveActionExecute();
  void SaveAsActionExecute();
  // True when unmodified; otherwise asks "Save changes to <FileName>?": Yes saves back to
  // FileName (untitled or not) and allows closing only when that saved, No allows,
  // Cancel refuses.
  bool CloseQuery();
  // The caption after every change of the text: the name after its last "\", ":" or "/",
  // then " - Modified" while the text is modified.
  void EditMemoChange();
  // The view's edit: new text, modified, caption.
  void EditText(std::string_view text);
  const std::string& LastError() const { return lastError_; }

  // ---- Run ----
  void RunActionExecute();
  void StopActionExecute();
  void PauseActionExecute();
  // True from a Run that started a thread until ScriptFinished has run.
  bool Running() const { return running_.load(); }
  // Waits until the run's thread has ended. Not on the UI thread while an installed
  // invoker posts to it: ScriptFinished needs that thread.
  void WaitForEnd();
  TRunResult LastResult() const { return result_.load(); }
  // The value the last run gave Halt (0 when it did not end in Halt(n)).
  int LastHaltCode() const { return haltCode_.load(); }

  // Where the library's hex editor and analyser routines go; nullptr: no pages.
  void SetWindows(IScriptWindows* windows) { windows_ = windows; }

  // The window became active or was hidden: the main window re-points its menus.
  void FormActivate() {
    if (OnActivate) OnActivate();
  }
  void FormHide() {
    if (OnHide) OnHide();
  }

  // ---- Notifications ----
  std::function<void()> OnActivate;
  std::function<void()> OnHide;
  std::function<void(const std::string&)> OnAddRecentFile;  // the main window's list
  std::function<void()> OnChange;                           // repaint
  std::function<void(const std::string&)> OnMsgLine;        // every line added to MsgMemo

 private:
  // IScriptHost, for the library; called on the UI thread.
  void AddMsgDebug(const std::string& msg) override { AddMsg(msg); }
  hexedit::TBytescope* CurrentHexPage() override;
  void ShowHexEditWindow() override;
  void HideHexEditWindow() override;
  IScriptAnalyserPage* CurrentAnalyserPage() override;

  void AddMsg(const std::string& line, int offset = -1);
  void ClearMsgs();
  void ListCompilerMessages(const engine::TCompiler& compiler);
  void SetFileName(const std::string& name);
  void Changed() {
    if (OnChange) OnChange();
  }
  void ScriptStarted();   // the run's thread is up: Run off, Stop on
  void ScriptFinished();  // its end handler

  std::string fileName_;
  std::string caption_;
  std::string lastError_;
  IScriptWindows* windows_ = nullptr;

  // Stop and Pause come from the UI thread while the run's end frees the executor, which
  // on the command line happens on the script thread.
  std::mutex execMutex_;
  std::unique_ptr<engine::TExecutor> ScriptExec;
  std::unique_ptr<TExecScript> ScriptThread;
  std::atomic<bool> running_{false};
  std::atomic<TRunResult> result_{TRunResult::None};
  std::atomic<int> haltCode_{0};
};

// The part of a name after its last "\", ":" or "/".
std::string BaseNameOf(const std::string& name);

}  // namespace script
