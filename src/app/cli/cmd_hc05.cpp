// The 68HC05B rows on the command line: read, program, verify and blank go through the
// microcontroller frame (its talkers over the COM port) instead of the serial-memory panel,
// and `connect` is its Test Connection. --region chooses EEPROM or All Memory as the
// frame's radio buttons do; files hold the region from its first byte (an EEPROM file's
// byte 0 is target address 0x100).
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "base/format.h"
#include "devices/hc05Base.h"
#include "framework/catalogue.h"
#include "framework/programmer_frame.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"

namespace app {

bool IsHc05Device(const std::string& name) {
  const int index = framework::FindDeviceByName(name);
  if (index < 0) return false;
  const std::string code = framework::DeviceInfo(index).Code;
  return code.rfind("mc05", 0) == 0 || code.rfind("mc11", 0) == 0;
}

namespace {

bool SetEdit(TCliContext& ctx, framework::TControl& edit, const std::function<void()>& change,
             const char* option, const std::string& text) {
  if (text.empty()) return true;
  edit.Caption = text;
  change();
  if (edit.Caption == text) return true;
  *ctx.err << "varnix22: " << option << " " << text << " is outside the chosen region (up to "
           << edit.Caption << " is taken)\n";
  ctx.exitCode = kExitUsage;
  return false;
}

}  // namespace

void RunHc05Operation(TCliContext& ctx, THc05Op op, const THc05Options& o) {
  const int index = framework::FindDeviceByName(o.device);
  const framework::TE2Info& row = framework::DeviceInfo(index);
  const bool hasEeprom = (row.Flags & framework::kFlagDataEeprom) != 0;
  std::string region = o.region.empty() ? (hasEeprom ? "eeprom" : "all") : o.region;
  if (region == "eeprom" && !hasEeprom) {
    *ctx.err << "varnix22: " << row.Name << " has no EEPROM; use --region all\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  if ((op == THc05Op::Program || op == THc05Op::Blank) && region != "eeprom") {
    *ctx.err << "varnix22: only the EEPROM is programmed and blank-checked (--region eeprom)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  hexedit::TBytescope image;
  if (op == THc05Op::Program || op == THc05Op::Verify) {
    hexedit::TFileError error;
    if (!hexedit::ReadBufferFile(image, o.file, hexedit::FormatOfName(o.file), &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
  }
  if (op == THc05Op::Read && hexedit::FileExists(o.file) && !o.force) {
    *ctx.err << "varnix22: " << o.file << " exists; add --force to replace it\n";
    ctx.exitCode = kExitUsage;
    return;
  }

  hexedit::TBytescope buffer;
  framework::TProgrammerFrame panel(&buffer);
  panel.CreateWnd();
  THardwareSession session;
  if (!session.Open(ctx, row.Name, TTimingUse::Needed)) {
    ctx.exitCode = session.FailureCode();
    return;
  }
  panel.Dispatch(static_cast<uint16_t>(index));
  auto* frame = dynamic_cast<devices::THC05BaseFrame*>(panel.FrontFrame());
  if (!frame) {
    ctx.exitCode = kExitFailed;
    return;
  }
  if (region == "all")
    frame->AllMemRadioClick();
  else
    frame->EEPROMRadioClick();
  if (!SetEdit(
          ctx, frame->EndEdit, [frame] { frame->EndEditChange(); }, "--end", o.end) ||
      !SetEdit(
          ctx, frame->StartEdit, [frame] { frame->StartEditChange(); }, "--start", o.start))
    return;
  if (op == THc05Op::Program || op == THc05Op::Verify) {
    if (image.DataSize() > buffer.DataSize())
      *ctx.err << base::Format(
          "varnix22: %s holds %d bytes; the region takes %d, the rest is "
          "ignored\n",
          o.file, image.DataSize(), buffer.DataSize());
    for (int32_t i = 0; i < buffer.DataSize(); ++i) buffer.SetByte(i, image.GetByte(i));
  }
  framework::MessageForm().OnLine = [&ctx](const std::string& line) { *ctx.out << line << "\n"; };
  auto& status = framework::e2StatusForm();
  status.OnCloseWait = [] {};
  bool ok = false;
  switch (op) {
    case THc05Op::Read:
      ok = frame->ReadDevice();
      if (ok) ok = WriteRangeFile(ctx, buffer, frame->First(), frame->Last(), o.file);
      break;
    case THc05Op::Program:
      ok = frame->ProgramDevice();
      if (ok && o.verify) ok = frame->VerifyDevice() && !status.StatusText().ends_with("Found");
      break;
    case THc05Op::Verify:
      // The frame reports a successful exchange; the differences decide the exit status.
      ok = frame->VerifyDevice() && !status.StatusText().ends_with("Found");
      break;
    case THc05Op::Blank:
      ok = frame->BlankCheckDevice() && !status.StatusText().ends_with("Found");
      break;
    case THc05Op::Connect:
      ok = frame->TestConnection();
      break;
  }
  status.OnCloseWait = nullptr;
  framework::MessageForm().OnLine = nullptr;
  ctx.exitCode = ok ? kExitOk : kExitFailed;
}

void RegisterConnectCommand(CLI::App& app, TCliContext& ctx) {
  auto device = std::make_shared<std::string>();
  auto* cmd = app.add_subcommand(
      "connect", "68HC05: reset the target and load the read talker until it answers");
  cmd->add_option("DEVICE", *device, "Catalogue name (MC68HC05B...)")->required();
  cmd->callback([&ctx, device] {
    if (!IsHc05Device(*device)) {
      *ctx.err << "varnix22: \"" << *device << "\" is not a 68HC05 device\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    RunHc05Operation(ctx, THc05Op::Connect, {*device, "", "", "", "", false, false});
  });
}

}  // namespace app
