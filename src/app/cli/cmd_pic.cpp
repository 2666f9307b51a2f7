// The PIC rows on the command line: read, program, verify and blank over the regions the
// panel's check boxes would choose (--regions), and `unprotect` for Disable Protection.
// The questions the frames ask are put on the terminal; --yes answers them Yes, and
// without a terminal they are taken as No, which ends the run with exit 1.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "base/format.h"
#include "devices/pic16F84Base.h"
#include "framework/catalogue.h"
#include "framework/programmer_frame.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"
#include "platform/dialogs.h"

namespace app {

namespace {

constexpr const char* kRegionNames[] = {"program", "id", "config", "eeprom", "calibration"};

const framework::TE2Info* PicRow(const std::string& name, int& index) {
  index = framework::FindDeviceByName(name);
  if (index < 0) return nullptr;
  const std::string code = framework::DeviceInfo(index).Code;
  for (const char* prefix : {"p16f", "p16c", "p12c"})
    if (code.rfind(prefix, 0) == 0) return &framework::DeviceInfo(index);
  return nullptr;
}

// The questions of one run: asked on the terminal, answered by --yes, or declined.
class TPicQuestions final : public platform::IDialogs {
 public:
  TPicQuestions(std::ostream& err, bool yes)
      : err_(err), yes_(yes), previous_(&platform::Dialogs()) {
    platform::SetDialogs(this);
  }
  ~TPicQuestions() override { platform::SetDialogs(previous_); }
  TPicQuestions(const TPicQuestions&) = delete;
  TPicQuestions& operator=(const TPicQuestions&) = delete;

  platform::TModalResult MessageBox(const std::string& caption, const std::string& text,
                                    unsigned buttons, platform::TMsgIcon icon) override {
    const bool question = (buttons & (platform::mbCancel | platform::mbNo)) != 0;
    if (!question) return previous_->MessageBox(caption, text, buttons, icon);
    std::string flat = text;
    for (char& c : flat)
      if (c == '\r' || c == '\n') c = ' ';
    const auto yes =
        buttons & platform::mbYes ? platform::TModalResult::Yes : platform::TModalResult::Ok;
    const auto no =
        buttons & platform::mbNo ? platform::TModalResult::No : platform::TModalResult::Cancel;
    err_ << caption << ": " << flat;
    if (yes_) {
      err_ << " [--yes: yes]" << std::endl;
      return yes;
    }
    if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
      err_ << " [y/N] " << std::flush;
      std::string answer;
      std::getline(std::cin, answer);
      if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return yes;
      declined_ = flat + " (answered No)";
      return no;
    }
    err_ << std::endl;
    declined_ = flat + " (no terminal to ask; --yes answers Yes)";
    return no;
  }
  void Beep() override { previous_->Beep(); }
  bool OpenFileDialog(const platform::TFileDialogRequest& r, std::string& n) override {
    return previous_->OpenFileDialog(r, n);
  }
  bool SaveFileDialog(const platform::TFileDialogRequest& r, std::string& n) override {
    return previous_->SaveFileDialog(r, n);
  }
  // The question a No answer ended the run on, empty when none was declined.
  const std::string& Declined() const { return declined_; }

 private:
  std::ostream& err_;
  bool yes_;
  platform::IDialogs* previous_;
  std::string declined_;
};

// The panel and hardware of one run with the device's frame in front.
class TPicJob {
 public:
  explicit TPicJob(TCliContext& ctx) : ctx_(ctx) {}
  ~TPicJob() { framework::MessageForm().OnLine = nullptr; }

  devices::TPIC16F84BaseFrame* Open(int index) {
    panel_ = std::make_unique<framework::TProgrammerFrame>(&buffer_);
    panel_->CreateWnd();
    if (!session_.Open(ctx_, framework::DeviceInfo(index).Name, TTimingUse::Needed)) {
      failure_ = session_.FailureCode();
      return nullptr;
    }
    framework::MessageForm().OnLine = [this](const std::string& line) {
      *ctx_.out << line << "\n";
      if (line.rfind("Verify Error", 0) == 0) ++differences_;
    };
    panel_->Dispatch(static_cast<uint16_t>(index));
    return dynamic_cast<devices::TPIC16F84BaseFrame*>(panel_->FrontFrame());
  }
  hexedit::TBytescope& Buffer() { return buffer_; }
  int Differences() const { return differences_; }
  // How the run ends when Open failed.
  int FailureCode() const { return failure_; }

 private:
  TCliContext& ctx_;
  hexedit::TBytescope buffer_;
  std::unique_ptr<framework::TProgrammerFrame> panel_;
  THardwareSession session_;
  int failure_ = kExitFailed;
  int differences_ = 0;
};

bool ParseRegions(TCliContext& ctx, const framework::TE2Info& row, const std::string& text,
                  std::set<std::string>& out) {
  const bool has[] = {true, true, true, (row.Flags & framework::kFlagDataEeprom) != 0,
                      (row.Flags & framework::kFlagCalibWord) != 0};
  if (text.empty()) {
    for (size_t i = 0; i < std::size(kRegionNames); ++i)
      if (has[i]) out.insert(kRegionNames[i]);
    return true;
  }
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    size_t i = 0;
    while (i < std::size(kRegionNames) && item != kRegionNames[i]) ++i;
    if (i == std::size(kRegionNames)) {
      *ctx.err << "varnix22: unknown region \"" << item
               << "\" (program, id, config, eeprom, calibration)\n";
      return false;
    }
    if (!has[i]) {
      *ctx.err << "varnix22: " << row.Name << " has no " << item << " region\n";
      return false;
    }
    out.insert(item);
  }
  if (out.empty()) {
    *ctx.err << "varnix22: --regions names no region\n";
    return false;
  }
  return true;
}

void Tick(devices::TPIC16F84BaseFrame& frame, const std::set<std::string>& regions) {
  frame.ProgramCheck.Checked = regions.count("program") != 0;
  frame.IDCheck.Checked = regions.count("id") != 0;
  frame.ConfigCheck.Checked = regions.count("config") != 0;
  frame.EEPROMCheck.Checked = regions.count("eeprom") != 0;
  frame.CalibrationCheck.Checked = regions.count("calibration") != 0;
}

void RunUnprotect(TCliContext& ctx, const std::string& device, bool yes) {
  int index = -1;
  const framework::TE2Info* row = PicRow(device, index);
  if (!row || !(row->Flags & framework::kFlagErasable)) {
    *ctx.err << "varnix22: \"" << device
             << "\" is not a PIC with Disable Protection (PIC16F83, PIC16F84, PIC16F877)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  TPicQuestions questions(*ctx.err, yes);
  TPicJob job(ctx);
  devices::TPIC16F84BaseFrame* frame = job.Open(index);
  if (!frame) {
    ctx.exitCode = job.FailureCode();
    return;
  }
  frame->DisableProtection();
  if (!questions.Declined().empty()) {
    *ctx.err << "varnix22: nothing done: " << questions.Declined() << "\n";
    ctx.exitCode = kExitFailed;
    return;
  }
  *ctx.err << "varnix22: " << row->Name
           << ": code protection disabled; program memory and data memory erased\n";
  ctx.exitCode = kExitOk;
}

}  // namespace

bool IsPicDevice(const std::string& name) {
  int index = -1;
  return PicRow(name, index) != nullptr;
}

void RunPicOperation(TCliContext& ctx, TPicOp op, const TPicRun& run) {
  int index = -1;
  const framework::TE2Info* row = PicRow(run.device, index);
  if (!row) {
    *ctx.err << "varnix22: \"" << run.device << "\" is not a PIC device\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  std::set<std::string> regions;
  if (!ParseRegions(ctx, *row, run.regions, regions)) {
    ctx.exitCode = kExitUsage;
    return;
  }
  // The image is read before the device is touched, so a bad file costs nothing.
  hexedit::TBytescope image;
  if (op == TPicOp::Program || op == TPicOp::Verify) {
    hexedit::TFileError error;
    if (!hexedit::ReadBufferFile(image, run.file, hexedit::FormatOfName(run.file), &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    if (image.DataSize() > static_cast<int32_t>(row->ImageSize))
      *ctx.err << base::Format("varnix22: %s holds %d bytes; %s takes %d, the rest is ignored\n",
                               run.file, image.DataSize(), row->Name, row->ImageSize);
  }
  if (op == TPicOp::Read && hexedit::FileExists(run.file) && !run.force) {
    *ctx.err << "varnix22: " << run.file << " exists; add --force to replace it\n";
    ctx.exitCode = kExitUsage;
    return;
  }

  TPicQuestions questions(*ctx.err, run.yes);
  TPicJob job(ctx);
  devices::TPIC16F84BaseFrame* frame = job.Open(index);
  if (!frame) {
    ctx.exitCode = job.FailureCode();
    return;
  }
  Tick(*frame, regions);
  hexedit::TBytescope& buffer = job.Buffer();
  if (op == TPicOp::Program || op == TPicOp::Verify) {
    // Addresses the file does not cover hold the erased value, as in the file's gaps.
    const int32_t size = buffer.DataSize();
    for (int32_t i = 0; i < size; ++i)
      buffer.SetByte(i, i < image.DataSize() ? image.GetByte(i) : 0xFF);
  }

  bool ok = false;
  switch (op) {
    case TPicOp::Read:
      ok = frame->ReadDevice();
      if (ok) {
        hexedit::TFileError error;
        if (!hexedit::WriteBufferFile(buffer, run.file, hexedit::FormatOfName(run.file), false,
                                      &error)) {
          *ctx.err << "varnix22: " << error.Message() << "\n";
          ok = false;
        }
      }
      break;
    case TPicOp::Program:
      ok = frame->ProgramDevice();
      if (ok && run.verify) ok = frame->VerifyDevice();
      break;
    case TPicOp::Verify:
      ok = frame->VerifyDevice();
      break;
    case TPicOp::Blank:
      ok = frame->BlankCheckDevice();
      break;
  }
  if (!questions.Declined().empty()) {
    *ctx.err << "varnix22: stopped: " << questions.Declined() << "\n";
    ok = false;
  }
  // The 12-bit verify reports differences without failing; the exit status still tells.
  if (job.Differences() > 0) ok = false;
  ctx.exitCode = ok ? kExitOk : kExitFailed;
}

void RegisterUnprotectCommand(CLI::App& app, TCliContext& ctx) {
  struct TOptions {
    std::string device;
    bool yes = false;
  };
  auto o = std::make_shared<TOptions>();
  auto* cmd = app.add_subcommand(
      "unprotect",
      "PIC Disable Protection: erase a code-protected PIC16F83/84/877 whole (asks first)");
  cmd->add_option("DEVICE", o->device, "PIC16F83, PIC16F84 or PIC16F877")->required();
  cmd->add_flag("-y,--yes", o->yes, "Answer the erase question Yes");
  cmd->callback([&ctx, o] { RunUnprotect(ctx, o->device, o->yes); });
}

}  // namespace app
