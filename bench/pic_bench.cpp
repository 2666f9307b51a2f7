// A whole PIC16F84 programmed and verified on the simulated bench: the virtual time it
// takes against the floor its waits set (every T1 of the command engine, every T2 after
// Begin Programming, and the fixed power-up, program-mode entry and power-off waits;
// target: within 5 % of that floor), and how much faster than that the wall clock runs
// (target: 100 times or more).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "devices/pic16fxxx.h"
#include "framework/catalogue.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "sim/chips/pic.h"

namespace {

// Waits of one command, in T1 units (T2 counted apart): a sent bit is two clock phases
// and one T1 more, a received bit two phases; a data frame has a T1 before and after.
constexpr double kLoad = 6 * 3 + 1 + 16 * 3 + 1;  // C, L, S
constexpr double kRead = 6 * 3 + 1 + 16 * 2 + 1;  // R, G
constexpr double kShort = 6 * 3 + 1;              // I and the other bare commands
constexpr double kBegin = 6 * 3;                  // P, then T2

// The floor of ProgramDevice followed by VerifyDevice over every region of a 14-bit flash
// part, in seconds.
double Floor(const framework::TE2Info& row) {
  const double t1 = row.ClockTime * 1e-6, t2 = row.WriteTime * 1e-6;
  const double programWords = row.ProgSize / 2.0, eeprom = row.Size / 2.0, ids = row.IdSize / 2.0;
  const double writeWord = kLoad + kBegin + kRead + kShort;  // L P R I
  const double verifyWord = kRead + kShort;                  // R I
  const double toConfig = kLoad + 7 * kShort;                // C and seven I
  double units = 0, t2s = 0;
  units += (programWords + eeprom + ids) * writeWord + kLoad /*C before ID*/ + toConfig +
           (kLoad + kBegin + kRead);  // configuration word, no increment
  t2s += programWords + eeprom + ids + 1;
  units += (programWords + eeprom + ids) * verifyWord + kLoad + toConfig + kRead;
  const double regions = 4 * 2;                   // entered once per region and operation
  const double fixed = 2 * (0.5 + 10e-6 + 10e-6)  // PicPowerUp
                       + 2 * 0.4                  // PowerOff
                       + regions * 20e-6;         // PicEnterProgramMode
  return units * t1 + t2s * t2 + fixed;
}

void BM_Program16F84OnTheBench(benchmark::State& state) {
  sim::TBench bench;
  bench.Probe().Enable(false);
  hw::ResetPortState();
  hw::SetIoBackend(&bench);
  hw::Ports().LptBase = 0x378;
  hw::Ports().Delay = 500000;  // what calibration measures on the bench
  framework::e2StatusForm().OnCloseWait = [] {};

  const auto index = static_cast<uint16_t>(framework::IndexOfDeviceName("PIC16F84"));
  const framework::TE2Info& row = framework::DeviceInfo(index);
  hexedit::TBytescope buffer;
  devices::TPIC16FXXXFrame frame;
  frame.SetBuffer(&buffer);
  frame.SetDevice(index);
  std::mt19937 rng(1);
  for (uint32_t a = 0; a < row.ProgSize; a += 2) {
    buffer.SetByte(a, static_cast<uint8_t>(rng()));
    buffer.SetByte(a + 1, static_cast<uint8_t>(rng() & 0x3F));
  }
  for (uint32_t a = row.DataStart; a < row.DataStart + row.Size; a += 2)
    buffer.SetByte(a, static_cast<uint8_t>(rng()));
  buffer.SetByte(row.ConfigAddr, 0xF1);
  buffer.SetByte(row.ConfigAddr + 1, 0x3F);

  double wall = 0, bus = 0;
  bool ok = true;
  size_t violations = 0;
  for (auto _ : state) {
    auto chip = std::make_shared<sim::TVirtualPic>(*sim::FindPicParams("PIC16F84"));
    bench.Plug(chip);
    const uint64_t v0 = bench.Now();
    const auto w0 = std::chrono::steady_clock::now();
    ok = frame.ProgramDevice() && frame.VerifyDevice() && ok;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    bus += static_cast<double>(bench.Now() - v0) * 1e-9;
    violations += chip->ViolationCount();
  }
  const double n = static_cast<double>(state.iterations());
  const double floor = Floor(row);
  state.counters["virtual_s"] = bus / n;
  state.counters["floor_s"] = floor;
  state.counters["over_floor_pct"] = (bus / n / floor - 1) * 100;
  state.counters["times_faster_than_floor"] = floor / (wall / n);
  std::printf(
      "PIC16F84 program + verify: %.3f s virtual against a floor of %.3f s (%+.2f %%, target "
      "within 5 %%); %.3f s wall: %.0fx faster than the floor (target 100x)%s%s\n",
      bus / n, floor, (bus / n / floor - 1) * 100, wall / n, floor / (wall / n),
      ok ? "" : " -- PROGRAM OR VERIFY FAILED", violations ? " -- TIMING VIOLATIONS" : "");

  framework::e2StatusForm().OnCloseWait = nullptr;
  hw::ResetPortState();
  hw::SetIoBackend(nullptr);
}
BENCHMARK(BM_Program16F84OnTheBench)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
