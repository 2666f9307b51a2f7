#include "app/cli/cli.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "hw/io_backend.h"
#include "platform/dialogs.h"

namespace app {

namespace {

// Every subcommand, in the order --help lists them.
const TCommandRegistrar kCommands[] = {
    RegisterDevicesCommand, RegisterCalibrateCommand,   RegisterLinesCommand,
    RegisterConvertCommand, RegisterDeviceCommands,     RegisterEmulateCommand,
    RegisterScriptCommand,  RegisterUnprotectCommand,   RegisterEncoderCommand,
    RegisterConnectCommand, RegisterInstrumentCommands, RegisterAnalyserCommands,
};

// The first word that is neither an option nor the value of one of the shared options:
// the subcommand's name, or "" when there is none.
std::string CommandWord(const std::vector<std::string>& args) {
  static const char* const kWithValue[] = {"--bench", "--lpt", "--com", "--socket",
                                           "--socket-image"};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-') return a;
    for (const char* o : kWithValue)
      if (a == o) ++i;  // its value follows
  }
  return {};
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommandLine(args, out, err, nullptr);
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   std::function<std::unique_ptr<hw::TIoBackend>()> makeBackend) {
  TCliContext ctx;
  ctx.makeBackend = std::move(makeBackend);
  ctx.out = &out;
  ctx.err = &err;
  CLI::App app{
      "Varnix 2.2: serial EEPROM, PIC and 68HC05 programmer, bus emulator, logic "
      "analyser and script host on a parallel-port adapter",
      "varnix22"};
  app.require_subcommand(1);
#ifdef VARNIX_GUI
  app.footer(
      "Without a subcommand, or with \"gui\" (varnix22 gui --help), the program opens its "
      "window.");
#endif
  app.fallthrough();  // the shared options may also follow the subcommand
  app.add_option("--bench", ctx.backend, "Port back end: bench (simulated), direct or dev")
      ->check(CLI::IsMember({"bench", "direct", "dev"}));
  app.add_option("--lpt", ctx.lpt, "LPT port name (LPT1..LPT3)");
  app.add_option("--com", ctx.com, "COM port name (COM1..COM4)");
  app.add_option("--socket", ctx.socket, "Bench: what sits in the socket (a device or 'empty')");
  app.add_option("--socket-image", ctx.socketImage,
                 "Bench: load this binary image into the socket's chip for the run");
  app.add_flag("--socket-erase", ctx.socketErase,
               "Bench: start from an erased chip instead of the one the socket kept");
  for (const auto& reg : kCommands) reg(app, ctx);

  auto dialogs = platform::MakeConsoleDialogs(err);
  platform::SetDialogs(dialogs.get());
  int code = kExitOk;
  // CLI11 would call an unknown word a missing subcommand.
  const std::string word = CommandWord(args);
  bool known = word.empty();
  if (!known) {
    try {
      known = app.get_subcommand(word) != nullptr;
    } catch (const CLI::OptionNotFound&) {
      known = false;
    }
  }
  if (!known) {
    err << "varnix22: unknown command \"" << word << "\" (varnix22 --help lists the commands)\n";
    platform::SetDialogs(nullptr);
    return kExitUsage;
  }
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    code = ctx.exitCode;
  } catch (const CLI::ParseError& e) {
    // Help and version requests exit 0; every real parse error is bad usage.
    code = app.exit(e, out, err) == 0 ? kExitOk : kExitUsage;
  }
  platform::SetDialogs(nullptr);
  return code;
}

int RunCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return RunCommandLine(args, std::cout, std::cerr);
}

}  // namespace app
