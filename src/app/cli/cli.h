// The headless command line: `varnix22 SUBCOMMAND ...`.
// Exit status: 0 success, 1 the operation failed, 2 bad usage or bad input.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}
namespace hexedit {
class TBytescope;
}

namespace hw {
class TIoBackend;
}

namespace app {

enum TExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Options every subcommand shares, and the streams it reports on. Message lines go to
// `out`, progress and diagnostics to `err`.
struct TCliContext {
  std::string backend;       // "", "bench", "direct" or "dev"; "" picks automatically
  std::string lpt;           // overrides the LPT port name
  std::string com;           // overrides the COM port name
  std::string socket;        // bench: what sits in the socket ("" = the named device)
  std::string socketImage;   // bench: initial memory of the virtual device
  bool socketErase = false;  // bench: start from an erased chip, not the one kept
  // Makes the port back end instead of the choice above (tests hand in their own).
  std::function<std::unique_ptr<hw::TIoBackend>()> makeBackend;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  int exitCode = kExitOk;
};

// A subcommand adds itself to `app` and sets ctx.exitCode from its callback.
using TCommandRegistrar = std::function<void(CLI::App& app, TCliContext& ctx)>;

// The subcommands, in the order `--help` lists them. Each lives in its own file.
void RegisterDevicesCommand(CLI::App& app, TCliContext& ctx);
void RegisterCalibrateCommand(CLI::App& app, TCliContext& ctx);
void RegisterLinesCommand(CLI::App& app, TCliContext& ctx);
void RegisterConvertCommand(CLI::App& app, TCliContext& ctx);
// read, program, verify, blank, erase
void RegisterDeviceCommands(CLI::App& app, TCliContext& ctx);
void RegisterEmulateCommand(CLI::App& app, TCliContext& ctx);
// unprotect (PIC Disable Protection)
void RegisterUnprotectCommand(CLI::App& app, TCliContext& ctx);

// The PIC rows of read, program, verify and blank (cmd_pic.cpp): the regions are a comma
// list of program, id, config, eeprom, calibration ("" = every region the row has).
enum class TPicOp { Read, Program, Verify, Blank };
struct TPicRun {
  std::string device, file, regions;
  bool yes = false, force = false, verify = false;
};
bool IsPicDevice(const std::string& name);
void RunPicOperation(TCliContext& ctx, TPicOp op, const TPicRun& run);
void RegisterScriptCommand(CLI::App& app, TCliContext& ctx);
void RegisterEncoderCommand(CLI::App& app, TCliContext& ctx);
void RegisterConnectCommand(CLI::App& app, TCliContext& ctx);

// The 68HC05 rows: read, program, verify and blank through the microcontroller frame.
enum class THc05Op { Read, Program, Verify, Blank, Connect };
struct THc05Options {
  std::string device, file, region, start, end;
  bool verify = false;
  bool force = false;
};
bool IsHc05Device(const std::string& name);
void RunHc05Operation(TCliContext& ctx, THc05Op op, const THc05Options& o);
// pulse, freq, compare, hexdec, doctor
void RegisterInstrumentCommands(CLI::App& app, TCliContext& ctx);
// capture, decode, measure
void RegisterAnalyserCommands(CLI::App& app, TCliContext& ctx);

// Writes buffer bytes first..last (one byte when last < first) to `file` in the format its
// name says, atomically; false after one line on ctx.err when it cannot.
bool WriteRangeFile(TCliContext& ctx, const hexedit::TBytescope& buffer, int32_t first,
                    int32_t last, const std::string& file);

// Runs the command line with the given streams (tests pass string streams).
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same on a port back end the caller makes (tests hand in their own).
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   std::function<std::unique_ptr<hw::TIoBackend>()> makeBackend);
int RunCommandLine(int argc, char** argv);

}  // namespace app
