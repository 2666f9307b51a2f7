// The Emulator tab on the command line: the PC answers a foreign bus master in place of
// the memory until the adapter's stop button is pressed, then the bus events are listed.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "base/atomic_file.h"
#include "framework/catalogue.h"
#include "framework/programmer_frame.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"
#include "sim/bench.h"
#include "sim/master_file.h"

namespace app {

namespace {

struct TEmulateOptions {
  std::string device, image, log, master, output;
  double seconds = 10;
  bool force = false;
};

// A file the run would write must not replace one silently.
bool Refuses(TCliContext& ctx, const std::string& file, bool force) {
  if (file.empty() || force || !hexedit::FileExists(file)) return false;
  *ctx.err << "varnix22: " << file << " exists; add --force to replace it\n";
  ctx.exitCode = kExitUsage;
  return true;
}

void RunEmulate(TCliContext& ctx, const TEmulateOptions& o) {
  const int index = framework::FindDeviceByName(o.device);
  if (index < 0 || !(framework::DeviceInfo(index).Flags & framework::kFlagEmulator)) {
    *ctx.err << "varnix22: \"" << o.device
             << "\" cannot be emulated (the I2C 24C01..24C16 and Microwire 93Cxx rows can)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  hexedit::TBytescope buffer;
  buffer.SetDataSize(static_cast<int64_t>(framework::DeviceInfo(index).Size) - 1);
  if (!o.image.empty()) {
    hexedit::TFileError error;
    if (!hexedit::ReadBufferFile(buffer, o.image, hexedit::FormatOfName(o.image), &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    if (!error.Warning.empty()) *ctx.err << "varnix22: " << error.WarningMessage() << "\n";
  }
  if (Refuses(ctx, o.log, o.force) || Refuses(ctx, o.output, o.force)) return;
  framework::TProgrammerFrame panel(&buffer);
  panel.CreateWnd();
  THardwareSession session;
  // What sits on the bus is the foreign master, not a chip.
  if (!session.Open(ctx, "empty", TTimingUse::Needed)) {
    ctx.exitCode = session.FailureCode();
    return;
  }
  if (sim::TBench* bench = session.Bench()) {
    std::string reason;
    if (!o.master.empty()) {
      // The master's traffic, then the stop button.
      if (!sim::PlayMasterFile(*bench, o.master, framework::DeviceInfo(index).Name, reason)) {
        *ctx.err << "varnix22: " << reason << "\n";
        ctx.exitCode = kExitUsage;
        return;
      }
    } else {
      // Nobody presses the bench's stop button: it is pressed after the given time.
      bench->PressStopAt(bench->Now() + static_cast<uint64_t>(o.seconds * 1e9));
    }
  } else if (!o.master.empty()) {
    *ctx.err << "varnix22: --master plays a virtual master on the simulated bench only "
                "(--bench bench)\n";
    ctx.exitCode = kExitUsage;
    return;
  } else {
    *ctx.err << "varnix22: emulating " << framework::DeviceInfo(index).Name
             << "; press the adapter's stop button to end\n";
  }
  framework::e2StatusForm().OnCloseWait = [] {};
  panel.DeviceFrame2.SelectByName(framework::DeviceInfo(index).Name);
  panel.ActivePage = framework::TProgrammerFrame::kEmulatorTab;
  panel.EmulatorRun();
  framework::e2StatusForm().OnCloseWait = nullptr;

  if (!o.log.empty()) {
    std::string text, reason;
    for (const auto& line : panel.ListBox1.Items) text += line + "\n";
    if (!base::WriteFileAtomically(o.log, text, &reason)) {
      *ctx.err << "varnix22: " << reason << "\n";
      ctx.exitCode = kExitFailed;
      return;
    }
  } else {
    for (const auto& line : panel.ListBox1.Items) *ctx.out << line << "\n";
  }
  if (!o.output.empty()) {
    // The emulated memory as the master left it.
    hexedit::TFileError error;
    if (!hexedit::WriteBufferFile(buffer, o.output, hexedit::FormatOfName(o.output), false,
                                  &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitFailed;
      return;
    }
  }
  ctx.exitCode = kExitOk;
}

}  // namespace

void RegisterEmulateCommand(CLI::App& app, TCliContext& ctx) {
  auto o = std::make_shared<TEmulateOptions>();
  auto* cmd = app.add_subcommand("emulate", "Answer a foreign bus master in place of a memory");
  cmd->add_option("DEVICE", o->device, "An I2C 24C01..24C16 or Microwire 93Cxx name")->required();
  cmd->add_option("--image", o->image, "The emulated memory's contents (default: zeros)");
  cmd->add_option("--log", o->log, "Write the event list to this file instead of the output");
  cmd->add_option("--seconds", o->seconds,
                  "Bench: virtual seconds until the stop button (without --master)")
      ->check(CLI::Range(0.0, 3600.0));
  cmd->add_option("--master", o->master,
                  "Bench: a virtual master plays the transactions of this text file "
                  "(write A0 00 DE AD / read A0 00 2 / wait 5ms, one a line); the run ends "
                  "when they are done");
  cmd->add_option("-o,--output", o->output,
                  "Write the emulated memory after the run to this file (format by extension)");
  cmd->add_flag("-f,--force", o->force, "Replace the --log or --output file when it exists");
  cmd->callback([&ctx, o] { RunEmulate(ctx, *o); });
}

}  // namespace app
