// `varnix22 script FILE.usc [--buffer FILE] [--trace FILE.ltf]`: compiles and runs a script
// as the script editor's Run does. The hex editor routines work on the buffer file (read
// and written back in the format its name gives), the analyser routines on the trace file;
// the message pane, the message window and the analyser's decode list print on standard
// output. Exit status 0 only when the run ends with "Successfully executed".
//
// `varnix22 script --check FILE.usc` compiles only, without touching the adapter, and
// prints every compiler message as "FILE:LINE:COLUMN: kind: text", the form editors and
// build logs take; exit status 1 when any message is an error.
#include <CLI/CLI.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "analyser/ltf_file.h"
#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"
#include "script/script_edit_form.h"
#include "script/script_windows.h"

namespace app {

namespace {

struct TScriptOptions {
  std::string script, buffer, trace;
  bool check = false;
  double timeout = 0;  // seconds; 0: no limit
};

// Presses Stop when the run is still going after `seconds`.
class TRunTimer {
 public:
  TRunTimer(script::TScriptEditForm& form, double seconds) {
    if (seconds <= 0) return;
    thread_ = std::thread([this, &form, seconds] {
      std::unique_lock lock(mutex_);
      if (!ended_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return done_; })) {
        fired_ = true;
        lock.unlock();
        form.StopActionExecute();
      }
    });
  }
  ~TRunTimer() { Finish(); }
  // The run has ended: the timer is no longer needed.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

void CheckScript(TCliContext& ctx, const TScriptOptions& o) {
  script::TScriptEditForm form;  // reads the file as the editor does, with its limits
  if (!form.OpenFile(o.script)) {
    *ctx.err << "varnix22: " << form.LastError() << "\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  script::engine::TCompiler compiler;
  compiler.SetUnitCallback(script::DeclareLibrary);
  const bool ok = compiler.Compile(form.EditMemo.Text());
  for (const auto& m : compiler.Messages()) {
    const char* kind = m.kind == script::engine::TMessageKind::Error     ? "error"
                       : m.kind == script::engine::TMessageKind::Warning ? "warning"
                                                                         : "hint";
    *ctx.out << o.script << ":" << m.line << ":" << m.column << ": " << kind << ": " << m.text
             << "\n";
  }
  ctx.out->flush();
  ctx.exitCode = ok ? kExitOk : kExitFailed;
}

void RunScript(TCliContext& ctx, const TScriptOptions& o) {
  if (o.check) {
    CheckScript(ctx, o);
    return;
  }
  // Everything the user named is read before the adapter is touched.
  script::TScriptEditForm form;
  if (!form.OpenFile(o.script)) {
    *ctx.err << "varnix22: " << form.LastError() << "\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  script::TScriptWindows windows;
  hexedit::TBytescope buffer;
  std::vector<uint8_t> before;
  if (!o.buffer.empty()) {
    // A buffer file that does not exist yet starts empty and is created if the script
    // fills it.
    if (hexedit::FileExists(o.buffer)) {
      hexedit::TFileError error;
      if (!hexedit::ReadBufferFile(buffer, o.buffer, hexedit::FormatOfName(o.buffer), &error)) {
        *ctx.err << "varnix22: " << error.Message() << "\n";
        ctx.exitCode = kExitUsage;
        return;
      }
      if (!error.Warning.empty()) *ctx.err << "varnix22: " << error.WarningMessage() << "\n";
    } else {
      buffer.TakeContent({}, o.buffer);
    }
    before.assign(buffer.Bytes().begin(), buffer.Bytes().end());
    windows.HexPage = &buffer;
  }
  std::optional<script::TTracePage> tracePage;
  if (!o.trace.empty()) {
    analyser::TTrace trace;
    hexedit::TFileError error;
    if (!analyser::LoadLtfFile(o.trace, trace, &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    tracePage.emplace(std::move(trace));
    tracePage->OnLine = [&ctx](const std::string& line) { *ctx.out << line << "\n" << std::flush; };
    windows.AnalyserPage = &*tracePage;
  }
  form.SetWindows(&windows);

  THardwareSession session;
  if (!session.Open(ctx, "")) {  // the socket holds what --socket names, else nothing
    ctx.exitCode = session.FailureCode();
    return;
  }
  auto& messages = framework::MessageForm();
  // Each line is out as soon as it is written: a run ended by a signal loses none.
  messages.OnLine = [&ctx](const std::string& line) { *ctx.out << line << "\n" << std::flush; };
  form.OnMsgLine = [&ctx](const std::string& line) { *ctx.out << line << "\n" << std::flush; };
  TRunTimer timer(form, o.timeout);
  form.RunActionExecute();
  form.WaitForEnd();
  timer.Finish();
  if (timer.Fired())
    *ctx.err << "varnix22: the script ran longer than --timeout " << o.timeout
             << " s and was stopped\n";
  messages.OnLine = nullptr;
  form.OnMsgLine = nullptr;
  ctx.out->flush();

  // A run stopped by its time limit has failed, however the engine ended it.
  ctx.exitCode =
      form.LastResult() == script::TRunResult::Executed && !timer.Fired() ? kExitOk : kExitFailed;
  // Halt(n) ends a finished run with n as the exit code (its low 8 bits, as the system
  // keeps them).
  if (ctx.exitCode == kExitOk && form.LastHaltCode() != 0)
    ctx.exitCode = form.LastHaltCode() & 0xFF;
  const auto after = buffer.Bytes();
  if (!o.buffer.empty() && !std::equal(after.begin(), after.end(), before.begin(), before.end())) {
    hexedit::TFileError error;
    if (!hexedit::WriteBufferFile(buffer, o.buffer, hexedit::FormatOfName(o.buffer), false,
                                  &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitFailed;
    }
  }
}

}  // namespace

void RegisterScriptCommand(CLI::App& app, TCliContext& ctx) {
  auto o = std::make_shared<TScriptOptions>();
  auto* cmd = app.add_subcommand(
      "script",
      "Compile and run a script; message lines to stdout; exit status 0, 1 on an error, "
      "or n when the script ends with Halt(n)");
  cmd->add_option("FILE", o->script, "Script file (.usc)")->required();
  cmd->add_option("--buffer", o->buffer,
                  "Buffer for the hex editor routines (format by extension; written back when "
                  "the script changed it, created when missing)");
  cmd->add_option("--trace", o->trace, "Analyser file (.ltf) for the analyser routines");
  cmd->add_flag("--check", o->check,
                "Compile only, print the messages as FILE:LINE:COLUMN: kind: text (exit 1 "
                "on errors); the adapter is not touched");
  cmd->add_option("--timeout", o->timeout,
                  "Stop the run after this many seconds, as the Stop button does (exit 1)")
      ->check(CLI::Range(0.0, 1e6));
  cmd->callback([&ctx, o] { RunScript(ctx, *o); });
}

}  // namespace app
