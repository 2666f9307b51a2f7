#include "app/cli/hardware.h"

#include <ostream>

#include "app/startup.h"
#include "hw/backends/backends.h"
#include "hw/backends/device_paths.h"
#include "hw/calibration.h"
#include "hw/driver_loader.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "sim/chips.h"

namespace app {

// The back end of this run: the one --bench names; without it the dev back end when the
// adapter's parallel port is reachable, otherwise the simulated bench. Options that only
// the bench understands choose the bench. Returns nullptr with `reason` set to one line
// naming the cause and the alternative.
std::unique_ptr<hw::TIoBackend> MakeBackend(const TCliContext& ctx, std::string& reason) {
  const auto& ports = hw::Ports();
  const std::string lpt = ctx.lpt.empty() ? ports.PrinterPort : ctx.lpt;
  const std::string com = ctx.com.empty() ? ports.ComPort : ctx.com;
  if (ctx.makeBackend) return ctx.makeBackend();
  const bool benchOptions = !ctx.socket.empty() || !ctx.socketImage.empty() || ctx.socketErase;
  std::string kind = ctx.backend;
  if (kind.empty()) {
    kind = !benchOptions && hw::AdapterReachable(lpt) ? "dev" : "bench";
    if (kind == "dev")
      *ctx.err << "varnix22: using the adapter on " << hw::DevicePathOf(lpt)
               << " (dev back end; --bench bench for the simulated bench)\n";
  }
  if (kind == "bench") {
    sim::TBenchConfig config;
    config.startDenied = true;  // like any process before the driver grants access
    return std::make_unique<sim::TBench>(config);
  }
  if (benchOptions) {
    reason =
        "--socket, --socket-image and --socket-erase apply to the simulated bench only "
        "(--bench bench)";
    return nullptr;
  }
  std::unique_ptr<hw::TIoBackend> backend;
  if (kind == "direct") {
    backend = hw::MakeDirectBackend(reason);
    if (!backend) reason += "; use --bench dev or --bench bench";
  } else if (kind == "dev") {
    backend = hw::MakeDevBackend(lpt, com, reason);
    if (!backend) reason += "; use --bench bench for the simulated bench";
  } else {
    reason = "no back end named \"" + kind + "\"; use --bench bench, dev or direct";
  }
  return backend;
}

void ApplyPortNames(const std::string& lpt, const std::string& com) {
  if (lpt.empty() && com.empty()) return;
  auto& ports = hw::Ports();
  if (!lpt.empty()) ports.PrinterPort = lpt;
  if (!com.empty()) ports.ComPort = com;
  ports.LptBase = hw::PortAddressOf(ports.PrinterPort);
  ports.ComBase = hw::PortAddressOf(ports.ComPort);
  hw::SetComRegisters();
}

void AttachBenchAdapter(sim::TBench& bench) {
  const auto& ports = hw::Ports();
  const uint16_t lpt = hw::TableBaseOf(ports.PrinterPort);
  const uint16_t com = hw::TableBaseOf(ports.ComPort);
  bench.AttachAdapter(lpt ? lpt : 0x378, com ? com : 0x2F8);
}

THardwareSession::~THardwareSession() {
  hw::CloseComPort();
  if (bench_ && socketStore_) {
    // The chip stays in the socket for the next run.
    std::string reason;
    if (!KeepSocketChip(*bench_, *socketStore_, reason))
      *ctx_->err << "varnix22: " << reason << "\n";
  }
  if (started_) {
    // Names given on the command line were for this run only.
    auto& ports = hw::Ports();
    ports.PrinterPort = storedLpt_;
    ports.ComPort = storedCom_;
    std::string warning;
    EndProgram(store_, &warning);
    if (!warning.empty()) *ctx_->err << "varnix22: " << warning << "\n";
  }
  hw::ResetDriverState();
  hw::SetIoBackend(nullptr);
}

bool PlugBenchSocket(sim::TBench& bench, const std::string& socket, const std::string& image,
                     std::string& reason) {
  if (!socket.empty() && socket != "empty") {
    auto device = sim::MakeVirtualDevice(socket, image, reason);
    if (!device) return false;
    bench.Plug(std::move(device));
  } else if (!image.empty()) {
    reason = "--socket-image needs a device in the socket";
    return false;
  }
  return true;
}

void RestoreSocketChip(sim::TBench& bench, const sim::TSocketStore& store, const std::string& image,
                       bool erase, std::string& warning) {
  sim::TVirtualDevice* chip = bench.Socket();
  if (!chip || !image.empty() || erase) return;
  std::string reason;
  if (store.Load(*chip, reason) == sim::TSocketStore::TLoad::Refused)
    warning = reason + "; the chip starts erased";
}

bool KeepSocketChip(const sim::TBench& bench, const sim::TSocketStore& store, std::string& reason) {
  const sim::TVirtualDevice* chip = bench.Socket();
  return !chip || store.Save(*chip, reason);
}

bool THardwareSession::PlugSocket(TCliContext& ctx, const std::string& defaultSocket) {
  std::string reason;
  if (!PlugBenchSocket(*bench_, ctx.socket.empty() ? defaultSocket : ctx.socket, ctx.socketImage,
                       reason)) {
    *ctx.err << "varnix22: " << reason << "\n";
    return false;
  }
  if (ctx.socketErase && !ctx.socketImage.empty()) {
    *ctx.err << "varnix22: --socket-image and --socket-erase exclude each other\n";
    failure_ = kExitUsage;
    return false;
  }
  socketStore_.emplace();
  std::string warning;
  RestoreSocketChip(*bench_, *socketStore_, ctx.socketImage, ctx.socketErase, warning);
  if (!warning.empty()) *ctx.err << "varnix22: " << warning << "\n";
  return true;
}

bool THardwareSession::Open(TCliContext& ctx, const std::string& defaultSocket, TTimingUse timing) {
  ctx_ = &ctx;
  std::string reason;
  backend_ = MakeBackend(ctx, reason);
  if (!backend_) {
    *ctx.err << "varnix22: " << reason << "\n";
    return false;
  }
  bench_ = dynamic_cast<sim::TBench*>(backend_.get());
  if (bench_) {
    bench_->Probe().Enable(false);  // a command-line run can be long; the probe is for tests
    if (!PlugSocket(ctx, defaultSocket)) return false;
  }
  hw::SetIoBackend(backend_.get());

  if (!StartDriver()) return false;  // the warning went out through the dialogs
  started_ = true;

  std::string warning;
  LoadSettings(store_, platform::TSettingsStore::DefaultPath(), &warning);
  if (!warning.empty()) *ctx.err << "varnix22: " << warning << "\n";
  auto& ports = hw::Ports();
  storedLpt_ = ports.PrinterPort;
  storedCom_ = ports.ComPort;
  ApplyPortNames(ctx.lpt, ctx.com);
  if (bench_) AttachBenchAdapter(*bench_);
  if (timing == TTimingUse::Measure) return true;
  // On the bench a missing calibration is made now (milliseconds there) and kept.
  const bool timed = hw::CalibrateIfSimulated();
  if (!timed && timing == TTimingUse::Needed) {
    *ctx.err << "varnix22: " << hw::kUncalibratedRefusal << "\n";
    failure_ = kExitUsage;
    return false;
  }
  CalibrationReminder(hw::kCalibrateReminderCli);
  return true;
}

}  // namespace app
