// One command-line run's hardware: the chosen port back end, the driver, the settings.
// Open runs the program start (driver, port grant, hardware settings, calibration
// reminder); the destructor runs the program end (settings written, driver removed).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/cli/cli.h"
#include "hw/io_backend.h"
#include "platform/settings_store.h"
#include "sim/socket_store.h"

namespace sim {
class TBench;
}

namespace app {

// The back end of a run: the one ctx.backend names; without a name the dev back end when
// the adapter's parallel port is reachable (said on ctx.err), otherwise the simulated
// bench. Options that only the bench understands choose the bench. Returns nullptr with
// `reason` set to one line naming the cause and the alternative.
std::unique_ptr<hw::TIoBackend> MakeBackend(const TCliContext& ctx, std::string& reason);

// Puts the named virtual device ("" or "empty" for none) with its optional initial memory
// into the bench's socket. False with `reason` when that cannot be done.
bool PlugBenchSocket(sim::TBench& bench, const std::string& socket, const std::string& image,
                     std::string& reason);

// The socket keeps its chip between runs. Unless `image` was given or `erase` asked for
// an erased chip, the chip plugged by PlugBenchSocket takes the image kept for it. A kept
// image that cannot be used leaves the chip erased and `warning` naming the file.
void RestoreSocketChip(sim::TBench& bench, const sim::TSocketStore& store, const std::string& image,
                       bool erase, std::string& warning);
// Keeps the socket's chip for the next run; false with `reason` when it cannot be written.
bool KeepSocketChip(const sim::TBench& bench, const sim::TSocketStore& store, std::string& reason);

// Port names given for one run (empty: keep the stored one) with their bases and UART
// registers.
void ApplyPortNames(const std::string& lpt, const std::string& com);
// Hangs the bench's adapter on the configured ports (the standard ones when a name is
// not in the table).
void AttachBenchAdapter(sim::TBench& bench);

// What a run does with the timing.
enum class TTimingUse {
  Measure,  // the run calibrates (nothing is asked)
  Remind,   // the run does not depend on it: a missing calibration is only reminded
  Needed,   // device operations, emulators, captures, instruments
};

class THardwareSession {
 public:
  THardwareSession() = default;
  ~THardwareSession();
  THardwareSession(const THardwareSession&) = delete;
  THardwareSession& operator=(const THardwareSession&) = delete;

  // Chooses the back end (ctx.backend, or the bench when no adapter is reachable), starts
  // the driver, loads the settings (--lpt/--com override the port names for this run
  // only) and plugs `defaultSocket` into the bench's socket unless ctx.socket says
  // otherwise. An uncalibrated timing is calibrated first on the bench (and kept);
  // elsewhere a run that needs it is refused before any port is written. On failure prints one line
  // naming the reason (and the alternative) to ctx.err and returns false; FailureCode() says how
  // the run ends.
  bool Open(TCliContext& ctx, const std::string& defaultSocket,
            TTimingUse timing = TTimingUse::Remind);
  int FailureCode() const { return failure_; }

  hw::TIoBackend* Backend() const { return backend_.get(); }
  sim::TBench* Bench() const { return bench_; }
  platform::TSettingsStore& Settings() { return store_; }

 private:
  bool PlugSocket(TCliContext& ctx, const std::string& defaultSocket);

  TCliContext* ctx_ = nullptr;
  std::unique_ptr<hw::TIoBackend> backend_;
  sim::TBench* bench_ = nullptr;
  platform::TSettingsStore store_;
  bool started_ = false;
  int failure_ = kExitFailed;
  std::string storedLpt_, storedCom_;
  std::optional<sim::TSocketStore> socketStore_;
};

}  // namespace app
