// `varnix22 encoder`: programs a rolling-code encoder. The catalogue has no row for the
// encoders, so this (and the window's Tools entry) is how the encoder frames are reached:
// `hcs200` composes the twelve words from the entries as the frame does, `hcsxxx` sends a
// 24-byte image as it stands.
#include <CLI/CLI.hpp>
#include <cctype>
#include <memory>
#include <ostream>

#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "base/format.h"
#include "devices/hcs200.h"
#include "framework/programmer_frame.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"

namespace app {

namespace {

struct TEncoderOptions {
  std::string kind;  // hcs200 or hcsxxx
  std::string file;  // hcsxxx: the image
  std::string manufacturer, serial, seed, counter = "0000", trip = "9V", bitTime = "200us";
  std::string output;
  bool force = false;
};

bool IsHex(const std::string& s, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return false;
  for (unsigned char c : s)
    if (!std::isxdigit(c)) return false;
  return true;
}

// The entries checked before anything is touched, with the frame's own limits.
bool CheckEntries(TCliContext& ctx, const TEncoderOptions& o) {
  struct TCheck {
    const char* option;
    const std::string& value;
    size_t digits;
  };
  const TCheck checks[] = {{"--manufacturer-code", o.manufacturer, 16},
                           {"--serial", o.serial, 8},
                           {"--seed", o.seed, 8},
                           {"--counter", o.counter, 4}};
  for (const TCheck& c : checks) {
    if (IsHex(c.value, c.digits)) continue;
    *ctx.err << base::Format("varnix22: %s \"%s\" is not 1 to %d hexadecimal digits\n", c.option,
                             c.value, static_cast<int>(c.digits));
    ctx.exitCode = kExitUsage;
    return false;
  }
  return true;
}

void RunEncoder(TCliContext& ctx, const TEncoderOptions& o) {
  const bool compose = o.kind == "hcs200";
  hexedit::TBytescope image;
  if (compose) {
    if (!CheckEntries(ctx, o)) return;
  } else {
    hexedit::TFileError error;
    if (!hexedit::ReadBufferFile(image, o.file, hexedit::FormatOfName(o.file), &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    if (image.DataSize() < devices::Thcs200BaseFrame::kImageBytes) {
      *ctx.err << base::Format("varnix22: %s holds %d bytes; an encoder image takes %d\n", o.file,
                               image.DataSize(), devices::Thcs200BaseFrame::kImageBytes);
      ctx.exitCode = kExitUsage;
      return;
    }
    if (image.DataSize() > devices::Thcs200BaseFrame::kImageBytes)
      *ctx.err << base::Format("varnix22: %s holds %d bytes; the encoder takes the first %d\n",
                               o.file, image.DataSize(), devices::Thcs200BaseFrame::kImageBytes);
  }
  if (!o.output.empty() && hexedit::FileExists(o.output) && !o.force) {
    *ctx.err << "varnix22: " << o.output << " exists; add --force to replace it\n";
    ctx.exitCode = kExitUsage;
    return;
  }

  hexedit::TBytescope buffer;
  framework::TProgrammerFrame panel(&buffer);
  panel.CreateWnd();
  auto* frame = dynamic_cast<devices::Thcs200BaseFrame*>(panel.FrameOf(compose ? "hcs2" : "hcsx"));
  if (!frame) {
    *ctx.err << "varnix22: the encoder frame is missing from this build\n";
    ctx.exitCode = kExitFailed;
    return;
  }
  frame->SelectEncoder();
  if (compose) {
    const std::string code = std::string(16 - o.manufacturer.size(), '0') + o.manufacturer;
    frame->MH.Caption = code.substr(0, 8);
    frame->ML.Caption = code.substr(8);
    frame->SN.Caption = o.serial;
    frame->SV.Caption = o.seed;
    frame->Counter.Caption = o.counter;
    frame->VTS9.Checked = o.trip == "9V";
    frame->VTS6.Checked = !frame->VTS9.Checked;
    frame->BS200.Checked = o.bitTime == "200us";
    frame->BS400.Checked = !frame->BS200.Checked;
    if (frame->CalculateKey() != 0) {  // the checks above make this unreachable
      *ctx.err << "varnix22: Can not calculate encription key\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    *ctx.out << "Encryption Key " << frame->KH.Caption << frame->KL.Caption << "  Discrim. Bits "
             << frame->DB.Caption << "\n";
  } else {
    for (int i = 0; i < devices::Thcs200BaseFrame::kImageBytes; ++i)
      buffer.SetByte(i, image.GetByte(i));
  }
  if (!o.output.empty() && !WriteRangeFile(ctx, buffer, 0, buffer.DataSize() - 1, o.output)) {
    ctx.exitCode = kExitFailed;
    return;
  }

  THardwareSession session;
  if (!session.Open(ctx, "HCS200", TTimingUse::Needed)) {
    ctx.exitCode = session.FailureCode();
    return;
  }
  framework::MessageForm().OnLine = [&ctx](const std::string& line) { *ctx.out << line << "\n"; };
  auto& status = framework::e2StatusForm();
  status.OnCloseWait = [] {};
  const bool ok = frame->BitBtn2Click();
  status.OnCloseWait = nullptr;
  framework::MessageForm().OnLine = nullptr;
  ctx.exitCode = ok ? kExitOk : kExitFailed;
}

}  // namespace

void RegisterEncoderCommand(CLI::App& app, TCliContext& ctx) {
  auto o = std::make_shared<TEncoderOptions>();
  auto* cmd =
      app.add_subcommand("encoder", "Program and verify a rolling-code encoder (HCS200 type)");
  cmd->require_subcommand(1);
  auto* hcs200 = cmd->add_subcommand(
      "hcs200", "Compose the twelve words from the codes below, program and read them back");
  hcs200->add_option("--manufacturer-code", o->manufacturer, "64-bit manufacturer's code, hex")
      ->required();
  hcs200->add_option("--serial", o->serial, "Serial number, up to 8 hex digits")->required();
  hcs200->add_option("--seed", o->seed, "Seed value, up to 8 hex digits")->required();
  hcs200->add_option("--counter", o->counter, "Synchronisation counter, up to 4 hex digits")
      ->capture_default_str();
  hcs200->add_option("--trip", o->trip, "Low-voltage trip point")
      ->check(CLI::IsMember({"9V", "6V"}, CLI::ignore_case))
      ->capture_default_str();
  hcs200->add_option("--bit-time", o->bitTime, "Transmission bit time")
      ->check(CLI::IsMember({"200us", "400us"}, CLI::ignore_case))
      ->capture_default_str();
  hcs200->add_option("-o,--output", o->output, "Also save the 24-byte image to this file");
  hcs200->add_flag("-f,--force", o->force, "Replace the output file when it exists");
  hcs200->callback([&ctx, o] {
    o->kind = "hcs200";
    RunEncoder(ctx, *o);
  });
  auto* hcsxxx =
      cmd->add_subcommand("hcsxxx", "Program and read back a 24-byte image as it stands");
  hcsxxx->add_option("FILE", o->file, "The image: twelve words, low byte first")->required();
  hcsxxx->callback([&ctx, o] {
    o->kind = "hcsxxx";
    RunEncoder(ctx, *o);
  });
}

}  // namespace app
