#include "script/script_edit_form.h"

#include "framework/com_port.h"
#include "hexedit/file_io.h"
#include "hexedit/untitled.h"
#include "hw/guards.h"
#include "hw/ports.h"
#include "platform/app_hooks.h"
#include "platform/dialogs.h"

namespace script {

namespace {

const char* const kInitialLines[] = {"Program Prog1;", "begin", "end."};

}  // namespace

std::string BaseNameOf(const std::string& name) {
  const size_t cut = name.find_last_of("\\:/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// ---- TEditMemo --------------------------------------------------------------------------

std::string TEditMemo::Text() const {
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i) text += '\n';
    text += Lines[i];
  }
  return text;
}

// Lines end in "\n" or "\r\n"; a final line break does not start another line.
void TEditMemo::SetText(std::string_view text) {
  Lines.clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Lines.emplace_back(line);
    at = end + 1;
  }
}

// ---- Document ---------------------------------------------------------------------------

TScriptEditForm::TScriptEditForm() { FormCreate(); }

TScriptEditForm::~TScriptEditForm() {
  StopActionExecute();
  WaitForEnd();
}

void TScriptEditForm::FormCreate() { NewActionExecute(); }

void TScriptEditForm::NewActionExecute() {
  // No question about unsaved changes: New starts over.
  ClearMsgs();
  EditMemo.Lines.assign(std::begin(kInitialLines), std::end(kInitialLines));
  EditMemo.Modified = false;
  EditMemo.SelStart = 0;
  SetFileName(hexedit::NewUntitledName());
  caption_ = fileName_;
  Changed();
}

void TScriptEditForm::SetFileName(const std::string& name) { fileName_ = name; }

bool TScriptEditForm::OpenFile(const std::string& name) {
  hexedit::TFileError error;
  hexedit::TFileSource source;
  std::vector<uint8_t> bytes;
  if (!source.Open(name, error) ||
      !hexedit::ReadAll(source, bytes, engine::TCompilerLimits::kMaxSourceBytes, error)) {
    error.FileName = name;
    lastError_ = error.Message();
    return false;
  }
  EditMemo.SetText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  EditMemo.Modified = false;
  EditMemo.SelStart = 0;
  SetFileName(name);
  if (OnAddRecentFile) OnAddRecentFile(name);
  ClearMsgs();
  EditMemoChange();
  return true;
}

bool TScriptEditForm::SaveToFile(const std::string& nameIn) {
  std::string name = nameIn;
  if (name.empty()) {
    name = fileName_;
  } else if (!hexedit::MayOverwrite(name)) {
    return false;
  }
  std::string text;
  for (const auto& line : EditMemo.Lines) text += line + "\n";
  hexedit::TFileError error;
  hexedit::TAtomicFileWriter writer;
  bool ok = writer.Open(name, error);
  if (ok) {
    writer.Write(text.data(), text.size());
    ok = writer.Commit(error);
  }
  if (!ok) {
    lastError_ = error.Message();
    platform::Dialogs().MessageBox("Warning", lastError_, platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
    return false;
  }
  SetFileName(name);
  EditMemo.Modified = false;
  Changed();
  return true;
}

void TScriptEditForm::SaveActionExecute() {
  if (hexedit::IsUntitledName(fileName_)) {
    platform::TFileDialogRequest request;
    request.defaultExt = kSaveDialogDefaultExt;
    request.filter = kSaveDialogFilter;
    std::string chosen;
    if (platform::Dialogs().SaveFileDialog(request, chosen) && SaveToFile(chosen) &&
        OnAddRecentFile)
      OnAddRecentFile(chosen);
  } else {
    SaveToFile("");
  }
  caption_ = BaseNameOf(fileName_);
  Changed();
}

void TScriptEditForm::SaveAsActionExecute() {
  platform::TFileDialogRequest request;
  request.defaultExt = kSaveDialogDefaultExt;
  request.filter = kSaveDialogFilter;
  request.fileName = hexedit::IsUntitledName(fileName_) ? "" : fileName_;
  const std::string old = fileName_;
  std::string chosen;
  if (platform::Dialogs().SaveFileDialog(request, chosen) && SaveToFile(chosen) && chosen != old &&
      OnAddRecentFile)
    OnAddRecentFile(chosen);
  caption_ = BaseNameOf(fileName_);
  Changed();
}

bool TScriptEditForm::CloseQuery() {
  if (!EditMemo.Modified) return true;
  switch (platform::Dialogs().MessageBox("Warning", "Save changes to " + fileName_ + "?",
                                         platform::mbYes | platform::mbNo | platform::mbCancel,
                                         platform::TMsgIcon::Exclamation)) {
    case platform::TModalResult::Yes:
      // A save that failed must not let the window close over the unsaved text.
      return SaveToFile("");
    case platform::TModalResult::No:
      return true;
    default:
      return false;
  }
}

void TScriptEditForm::EditMemoChange() {
  caption_ = BaseNameOf(fileName_);
  if (EditMemo.Modified) caption_ += " - Modified";
  Changed();
}

void TScriptEditForm::EditText(std::string_view text) {
  EditMemo.SetText(text);
  EditMemo.Modified = true;
  EditMemoChange();
}

// ---- TExecScript -----------------------------------------------------------------------

TExecScript::TExecScript(engine::TExecutor& exec, std::function<void()> onStart,
                         std::function<void()> onTerminate)
    : exec_(exec), onStart_(std::move(onStart)), onTerminate_(std::move(onTerminate)) {
  thread_ = std::thread([this] { Execute(); });
}

TExecScript::~TExecScript() { WaitFor(); }

void TExecScript::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TExecScript::Execute() {
  // The warning box of a port that does not open is the UI thread's to show.
  platform::RunOnUiThread([] { framework::OpenComPortOrWarn(); });
  // Every run starts with the bus settings at their defaults, SPI last: Out3 high,
  // Out4 and Out5 low.
  ConfigI2C(20, 10000, &exec_);
  ConfigSPI(20, 10000);
  platform::RunOnUiThread(onStart_);
  {
    hw::TPriorityGuard high(hw::TPriorityLevel::High);
    exec_.Run();
  }
  hw::CloseComPort();
  platform::RunOnUiThread(onTerminate_);
}

// ---- Run --------------------------------------------------------------------------------

void TScriptEditForm::ClearMsgs() {
  MsgMemo.clear();
  MsgOffsets.clear();
}

void TScriptEditForm::AddMsg(const std::string& line, int offset) {
  MsgMemo.push_back(line);
  MsgOffsets.push_back(offset);
  if (OnMsgLine) OnMsgLine(line);
  Changed();
}

void TScriptEditForm::ListCompilerMessages(const engine::TCompiler& compiler) {
  bool caretSet = false;
  for (const auto& m : compiler.Messages()) {
    AddMsg(m.ToString(), m.offset);
    if (m.IsError() && !caretSet) {
      EditMemo.SelStart = m.offset;
      caretSet = true;
    }
  }
}

void TScriptEditForm::RunActionExecute() {
  // One run at a time: the executor exists until the run's end handler.
  if (running_.load()) return;
  ScriptThread.reset();  // the last run's thread, already at its end
  result_ = TRunResult::None;
  haltCode_ = 0;
  ClearMsgs();
  Changed();

  std::string code;
  {
    engine::TCompiler ScriptCompiler;
    ScriptCompiler.SetUnitCallback(DeclareLibrary);
    if (!ScriptCompiler.Compile(EditMemo.Text())) {
      AddMsg(kFailedWhenCompiling);
      ListCompilerMessages(ScriptCompiler);
      EditMemo.Focused = true;
      result_ = TRunResult::CompileFailed;
      Changed();
      return;
    }
    AddMsg(kSuccesfullyCompiled);
    ListCompilerMessages(ScriptCompiler);
    if (!ScriptCompiler.GetByteCode(code)) {
      AddMsg(kCouldNotGetData);
      result_ = TRunResult::NoByteCode;
      return;
    }
  }
  auto exec = std::make_unique<engine::TExecutor>();
  RegisterLibrary(*exec, this);
  if (exec->LoadByteCode(code) != 0) {
    AddMsg(kCouldNotLoadData);
    result_ = TRunResult::LoadFailed;
    return;
  }
  engine::TExecutor* raw = exec.get();
  {
    std::lock_guard<std::mutex> lock(execMutex_);
    ScriptExec = std::move(exec);
  }
  running_ = true;
  ScriptThread = std::make_unique<TExecScript>(
      *raw, [this] { ScriptStarted(); }, [this] { ScriptFinished(); });
}

void TScriptEditForm::ScriptStarted() {
  RunAction.Enabled = false;
  StopAction.Enabled = true;
  Changed();
}

void TScriptEditForm::ScriptFinished() {
  RunAction.Enabled = true;
  StopAction.Enabled = false;
  std::unique_ptr<engine::TExecutor> exec;
  {
    std::lock_guard<std::mutex> lock(execMutex_);
    exec = std::move(ScriptExec);
  }
  if (exec) {
    if (exec->ExceptionCode() != 0) {
      const std::string text =
          exec->ExceptionText().empty()
              ? engine::ErrorCodeText(static_cast<engine::TErrorCode>(exec->ExceptionCode()))
              : exec->ExceptionText();
      AddMsg("[Runtime Error] : " + text + " in " + std::to_string(exec->ExceptionProcNo()) +
                 " at " + std::to_string(exec->ExceptionPos()),
             exec->ExceptionPos());
      result_ = TRunResult::RuntimeError;
    } else {
      AddMsg(kSuccessfullyExecuted);
      haltCode_ = exec->HaltCode();
      result_ = TRunResult::Executed;
    }
  }
  running_ = false;
  Changed();
}

void TScriptEditForm::StopActionExecute() {
  std::lock_guard<std::mutex> lock(execMutex_);
  if (ScriptExec) ScriptExec->Stop();
}

void TScriptEditForm::PauseActionExecute() {
  std::lock_guard<std::mutex> lock(execMutex_);
  if (ScriptExec) ScriptExec->Pause();
}

void TScriptEditForm::WaitForEnd() {
  if (ScriptThread) ScriptThread->WaitFor();
}

// ---- The windows the library reaches ----------------------------------------------------

hexedit::TBytescope* TScriptEditForm::CurrentHexPage() {
  return windows_ ? windows_->CurrentHexPage() : nullptr;
}

void TScriptEditForm::ShowHexEditWindow() {
  if (windows_) windows_->ShowHexEditWindow();
}

void TScriptEditForm::HideHexEditWindow() {
  if (windows_) windows_->HideHexEditWindow();
}

IScriptAnalyserPage* TScriptEditForm::CurrentAnalyserPage() {
  return windows_ ? windows_->CurrentAnalyserPage() : nullptr;
}

}  // namespace script
