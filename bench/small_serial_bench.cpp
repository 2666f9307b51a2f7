// The small serial families and the W29C011 programmed whole on the bench, through the
// programmer panel's frames, the port layer and the virtual parts.
//
// "floor_ratio": the virtual time a program run took over the sum of the waits the
// device's protocol requires (the power switching, every clock step and write time the
// engine must wait; the port accesses themselves are the rest). Within 5 %: at most 1.05.
// "x_real_time": virtual time over wall time for a whole W29C011 program and verify;
// "x_cpu_time" the same over the process's processor time (what a loaded machine's other
// work does not inflate).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <random>

#include "framework/catalogue.h"
#include "framework/e2Base.h"
#include "framework/programmer_frame.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "sim/chips.h"

namespace {

constexpr double kUs = 1000.0;  // ns
constexpr double kPowerUs = 200000 + 400000;

// A bench as the program sees it after a calibration (2 us per delay-loop cycle), with a
// quiet status window and a panel on one buffer.
class TRig {
 public:
  explicit TRig(const char* device) {
    hw::ResetPortState();
    hw::SetIoBackend(&bench);
    auto& p = hw::Ports();
    p.LptBase = hw::PortAddressOf(p.PrinterPort);
    p.ComBase = hw::PortAddressOf(p.ComPort);
    p.Delay = 500000;
    bench.Probe().Enable(false);
    framework::e2StatusForm().OnCloseWait = [] {};
    framework::MessageForm().Hide();
    panel = std::make_unique<framework::TProgrammerFrame>(&buffer);
    panel->CreateWnd();
    index = static_cast<uint16_t>(framework::IndexOfDeviceName(device));
    panel->Dispatch(index);
    frame = dynamic_cast<framework::TE2BaseFrame*>(panel->FrontFrame());
    bench.Plug(sim::MakeVirtualChip(device));
    std::mt19937 rng(1);
    for (uint32_t a = 0; a < Row().Size; ++a) buffer.SetByte(a, static_cast<uint8_t>(rng()));
  }
  ~TRig() {
    panel.reset();
    framework::e2StatusForm().OnCloseWait = nullptr;
    hw::SetIoBackend(nullptr);
  }
  const framework::TE2Info& Row() const { return framework::DeviceInfo(index); }

  sim::TBench bench;
  hexedit::TBytescope buffer;
  std::unique_ptr<framework::TProgrammerFrame> panel;
  framework::TE2BaseFrame* frame = nullptr;
  uint16_t index = 0;
};

void ProgramAgainstFloor(benchmark::State& state, const char* device, double floorUs) {
  double ratio = 0, virtualS = 0;
  for (auto _ : state) {
    TRig rig(device);
    const uint64_t v0 = rig.bench.Now();
    const bool programmed = rig.frame->ProgramRange();
    const uint64_t elapsed = rig.bench.Now() - v0;
    // The verify only proves the image arrived; the figure is the program run's.
    if (!programmed || !rig.frame->VerifyRange()) state.SkipWithError("program or verify failed");
    ratio = static_cast<double>(elapsed) / (floorUs * kUs);
    virtualS = static_cast<double>(elapsed) / 1e9;
  }
  state.counters["floor_ratio"] = ratio;
  state.counters["virtual_s"] = virtualS;
}

// M6M80041: write enable (start 3T, 16 bits of 3T, T, TW), then per word start 3T, 32
// bits of 3T, T and TW.
void BM_ProgramM6M80041(benchmark::State& state) {
  const auto& row = framework::DeviceInfo(framework::IndexOfDeviceName("M6M80041"));
  const double t = row.ClockTime, tw = row.WriteTime, words = row.Size / 2.0;
  ProgramAgainstFloor(state, "M6M80041", kPowerUs + 52 * t + tw + words * (100 * t + tw));
}
BENCHMARK(BM_ProgramM6M80041)->Iterations(1)->Unit(benchmark::kMillisecond);

// CXK1013: per byte start 3T, 24 bits of 3T and TW.
void BM_ProgramCXK1013(benchmark::State& state) {
  const auto& row = framework::DeviceInfo(framework::IndexOfDeviceName("CXK1013"));
  const double t = row.ClockTime, tw = row.WriteTime;
  ProgramAgainstFloor(state, "CXK1013", kPowerUs + row.Size * (75 * t + tw));
}
BENCHMARK(BM_ProgramCXK1013)->Iterations(1)->Unit(benchmark::kMillisecond);

double CpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

void BM_ProgramVerifyW29C011(benchmark::State& state) {
  double ratio = 0, cpuRatio = 0, wallMs = 0, virtualS = 0;
  for (auto _ : state) {
    TRig rig("W29C011");
    const uint64_t v0 = rig.bench.Now();
    const double c0 = CpuNs();
    const auto w0 = std::chrono::steady_clock::now();
    if (!rig.frame->ProgramRange() || !rig.frame->VerifyRange()) state.SkipWithError("failed");
    const double wall =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - w0).count();
    ratio = static_cast<double>(rig.bench.Now() - v0) / wall;
    cpuRatio = static_cast<double>(rig.bench.Now() - v0) / (CpuNs() - c0);
    wallMs = wall / 1e6;
    virtualS = static_cast<double>(rig.bench.Now() - v0) / 1e9;
  }
  state.counters["x_real_time"] = ratio;
  state.counters["x_cpu_time"] = cpuRatio;
  state.counters["wall_ms"] = wallMs;
  state.counters["virtual_s"] = virtualS;
}
BENCHMARK(BM_ProgramVerifyW29C011)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
