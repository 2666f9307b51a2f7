// System calls per port access through the dev back end, counted at the system-call seam
// with the kernel model standing in for ppdev and the tty: a whole 24C02 read by the I2C
// engine (target: 1.0 per LPT register access) and modem-line changes on the COM port
// (target: 1 per change; on a USB serial adapter each is a blocking USB transfer).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "devices/i2c.h"
#include "framework/catalogue.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/backends/dev.h"
#include "hw/backends/sys_calls.h"
#include "hw/ports.h"
#include "platform/priority.h"
#include "sim/bench.h"
#include "sim/chips.h"
#include "sim/kernel_model.h"

namespace {

// Counts the program's register accesses on the adapter's two ports on their way to the
// back end.
class TCountingIo final : public hw::TIoBackend {
 public:
  explicit TCountingIo(hw::TIoBackend& inner) : inner_(inner) {}
  const char* Name() const override { return inner_.Name(); }
  uint8_t In(uint16_t port) override {
    Count(port);
    return inner_.In(port);
  }
  void Out(uint16_t port, uint8_t value) override {
    Count(port);
    inner_.Out(port, value);
  }
  void OutWord(uint16_t port, uint16_t value) override {
    Count(port);
    Count(static_cast<uint16_t>(port + 1));
    inner_.OutWord(port, value);
  }
  void DelayLoop(uint32_t cycles) override { inner_.DelayLoop(cycles); }
  int32_t OpenPortFile(const std::string& name, std::string* reason) override {
    return inner_.OpenPortFile(name, reason);
  }
  void ClosePortFile(int32_t handle) override { inner_.ClosePortFile(handle); }
  bool PortFileUsable(const std::string& name) override { return inner_.PortFileUsable(name); }
  bool GetCommState(int32_t handle, hw::TCommState& state) override {
    return inner_.GetCommState(handle, state);
  }
  bool SetCommState(int32_t handle, const hw::TCommState& state) override {
    return inner_.SetCommState(handle, state);
  }
  bool UsesRealTime() const override { return false; }

  uint64_t lpt = 0, com = 0;

 private:
  void Count(uint16_t port) {
    if (port >= 0x378 && port < 0x37B) ++lpt;
    if (port >= 0x2F8 && port < 0x300) ++com;
  }
  hw::TIoBackend& inner_;
};

struct TRig {
  sim::TBench bench;
  sim::TKernelModel kernel{bench};
  sim::TBenchCmosTime clock{bench};
  std::unique_ptr<hw::TDevBackend> dev;
  std::unique_ptr<TCountingIo> io;

  TRig() {
    bench.Probe().Enable(false);
    hw::ResetPortState();
    hw::SetSysCalls(&kernel);
    std::string reason;
    dev = hw::TDevBackend::Create("LPT1", "COM2", reason, clock);
    if (!dev) std::fprintf(stderr, "dev back end: %s\n", reason.c_str());
    io = std::make_unique<TCountingIo>(*dev);
    hw::SetIoBackend(io.get());
    platform::EnableSystemPriorities(false);
    auto& p = hw::Ports();
    p.LptBase = 0x378;
    p.ComPort = "COM2";
    p.ComBase = 0x2F8;
    hw::SetComRegisters();
    p.Delay = 500000;
  }
  ~TRig() {
    hw::ResetPortState();
    hw::SetIoBackend(nullptr);
    dev.reset();
    hw::SetSysCalls(nullptr);
  }
};

void BM_SystemCallsPerLptAccessReading24C02(benchmark::State& state) {
  TRig rig;
  framework::e2StatusForm().OnCloseWait = [] {};
  rig.bench.Plug(sim::MakeVirtualChip("24C02"));
  hexedit::TBytescope buffer;
  devices::TI2CFrame frame;
  frame.SetBuffer(&buffer);
  frame.SetDevice(static_cast<uint16_t>(framework::IndexOfDeviceName("24C02")));
  uint64_t calls = 0, accesses = 0;
  for (auto _ : state) {
    rig.kernel.ResetCalls();
    rig.io->lpt = 0;
    benchmark::DoNotOptimize(frame.ReadRange());
    calls += rig.kernel.Calls();
    accesses += rig.io->lpt;
  }
  const double perAccess = static_cast<double>(calls) / static_cast<double>(accesses);
  state.counters["lpt_accesses"] = static_cast<double>(accesses / state.iterations());
  state.counters["syscalls_per_access"] = perAccess;
  std::printf("24C02 read over dev: %llu LPT accesses, %.3f system calls each (target 1.0)\n",
              static_cast<unsigned long long>(accesses / state.iterations()), perAccess);
}
BENCHMARK(BM_SystemCallsPerLptAccessReading24C02)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SystemCallsPerModemLineChange(benchmark::State& state) {
  TRig rig;
  if (hw::OpenComPort(9600) <= 0) state.SkipWithError("the COM port did not open");
  void (*const changes[])() = {hw::RTS_lo, hw::RTS_hi, hw::DTR_hi,
                               hw::DTR_lo, hw::TXD_lo, hw::TXD_hi};
  hw::RTS_hi();  // the lines' state is learnt once per open
  hw::DTR_lo();
  uint64_t calls = 0, n = 0;
  for (auto _ : state) {
    rig.kernel.ResetCalls();
    for (auto* change : changes) change();
    calls += rig.kernel.Calls();
    n += std::size(changes);
  }
  const double perChange = static_cast<double>(calls) / static_cast<double>(n);
  state.counters["syscalls_per_change"] = perChange;
  std::printf("COM line changes over dev: %.3f system calls each (target 1)\n", perChange);
}
BENCHMARK(BM_SystemCallsPerModemLineChange);

}  // namespace

BENCHMARK_MAIN();
