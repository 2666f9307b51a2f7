#include <CLI/CLI.hpp>
#include <cctype>
#include <memory>
#include <ostream>

#include "analyser/vcd_file.h"
#include "app/cli/cli.h"
#include "base/format.h"
#include "hexedit/bytescope.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"

namespace app {

namespace {

bool IsTraceName(const std::string& name) {
  const std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  std::string lower = tail;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == ".ltf" || lower == ".vcd";
}

// A trace between the analyser file and a Value Change Dump (or to the same format).
void ConvertTrace(TCliContext& ctx, const std::string& in, const std::string& out, bool force) {
  if (!IsTraceName(in) || !IsTraceName(out)) {
    *ctx.err << "varnix22: a trace converts only between .ltf and .vcd files\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  analyser::TTrace trace;
  hexedit::TFileError error;
  if (!analyser::LoadTraceFile(in, trace, {}, &error)) {
    *ctx.err << "varnix22: " << error.Message() << "\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  if (hexedit::FileExists(out) && !force) {
    *ctx.err << "varnix22: " << out << " exists; add --force to replace it\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  if (!analyser::SaveTraceFile(out, trace, &error)) {
    *ctx.err << "varnix22: " << error.Message() << "\n";
    ctx.exitCode = kExitFailed;
    return;
  }
  *ctx.out << base::Format("%s -> %s: %d entries of %u ns samples\n", in, out, trace.Count,
                           trace.Header.Period);
  ctx.exitCode = kExitOk;
}

}  // namespace

// Reads IN and writes OUT, each in the format its extension names. Unlike the hex
// editor, a file that does not parse in its format is an error here (with the line and
// the cause), not read as raw bytes.
void RegisterConvertCommand(CLI::App& app, TCliContext& ctx) {
  auto* cmd = app.add_subcommand(
      "convert",
      "Convert a buffer file: binary, Intel HEX (.hex), S-record (.s19 .s28 .s37 .mot); or a "
      "trace: analyser file (.ltf) and Value Change Dump (.vcd)");
  auto in = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  auto force = std::make_shared<bool>(false);
  cmd->add_option("IN", *in, "File to read (a buffer holds at most 256 MiB)")->required();
  cmd->add_option("OUT", *out, "File to write (replaced whole or not at all)")->required();
  cmd->add_flag("-f,--force", *force, "Replace OUT when it exists");
  cmd->callback([&ctx, in, out, force] {
    if (IsTraceName(*in) || IsTraceName(*out)) {
      ConvertTrace(ctx, *in, *out, *force);
      return;
    }
    // Like every command that writes a file: an existing one only with --force.
    if (!*force && hexedit::FileExists(*out)) {
      *ctx.err << "varnix22: " << *out << " exists; add --force to replace it\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    hexedit::TBytescope buffer;
    hexedit::TFileError error;
    if (!hexedit::ReadBufferFile(buffer, *in, hexedit::FormatOfName(*in), &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
    if (!error.Warning.empty()) *ctx.err << "varnix22: " << error.WarningMessage() << "\n";
    if (!hexedit::WriteBufferFile(buffer, *out, hexedit::FormatOfName(*out), false, &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitFailed;
      return;
    }
    *ctx.out << base::Format("%s -> %s: %d bytes\n", *in, *out, buffer.DataSize());
    ctx.exitCode = kExitOk;
  });
}

}  // namespace app
