// The 68HC05 target on the bench: how many instructions per second the core runs (target:
// 50 million or more, so the bench stays far faster than real time), and how close a whole
// MC68HC05B6 EEPROM program comes in virtual time to its floor: per byte three bytes out
// and one in at 9600 baud plus the talker's erase and program delays (target: within 5 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "devices/hc05Base.h"
#include "framework/catalogue.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "sim/chips/hc05_target.h"
#include "sim/hc05/hc05_cpu.h"

namespace {

class TRam : public sim::THc05Bus {
 public:
  uint8_t mem[0x10000] = {};
  uint8_t Read(uint16_t a) override { return mem[a]; }
  void Write(uint16_t a, uint8_t v) override { mem[a] = v; }
};

// The programming talker's delay: LDA #$E8; STA $CE; STA $CF; NOP; NOP; then INC $CE /
// BNE, INC $CF / BNE until both wrap, looped here for ever with BRA.
void BM_Hc05CoreInstructionsPerSecond(benchmark::State& state) {
  TRam ram;
  const uint8_t code[] = {0xA6, 0xE8, 0xB7, 0xCE, 0xB7, 0xCF, 0x9D, 0x9D, 0x3C,
                          0xCE, 0x26, 0xFC, 0x3C, 0xCF, 0x26, 0xF8, 0x20, 0xEE};
  std::copy(std::begin(code), std::end(code), ram.mem + 0x100);
  sim::THc05Cpu cpu(ram);
  cpu.Reset(0x100);
  for (auto _ : state)
    for (int i = 0; i < 1000000; ++i) cpu.Step();
  state.counters["instructions_per_s"] =
      benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Hc05CoreInstructionsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bus cycles of the programming talker's delay subroutine, BSR to RTS.
uint64_t DelayCycles() {
  TRam ram;
  const uint8_t code[] = {0xAD, 0x01, 0x8E,  // BSR delay; STOP
                          0xA6, 0xE8, 0xB7, 0xCE, 0xB7, 0xCF, 0x9D, 0x9D, 0x3C,
                          0xCE, 0x26, 0xFC, 0x3C, 0xCF, 0x26, 0xF8, 0x81};
  std::copy(std::begin(code), std::end(code), ram.mem + 0x100);
  sim::THc05Cpu cpu(ram);
  cpu.Reset(0x100);
  while (cpu.PC != 0x102) cpu.Step();
  return cpu.Cycles();
}

void BM_ProgramB6EepromOnTheBench(benchmark::State& state) {
  sim::TBench bench;
  bench.Probe().Enable(false);
  hw::ResetPortState();
  hw::SetIoBackend(&bench);
  auto& ports = hw::Ports();
  ports.LptBase = hw::PortAddressOf(ports.PrinterPort);
  ports.ComBase = hw::PortAddressOf(ports.ComPort);
  hw::SetComRegisters();
  ports.Delay = 500000;
  framework::e2StatusForm().OnCloseWait = [] {};
  const auto* params = sim::FindHc05Params("MC68HC05B6/4MHz");
  auto chip = std::make_shared<sim::THc05Target>(*params);
  bench.Plug(chip);
  hexedit::TBytescope buffer;
  devices::TM68HC05BFrame frame;
  frame.SetBuffer(&buffer);
  frame.SetDevice(static_cast<uint16_t>(framework::IndexOfDeviceName(params->name)));
  std::mt19937 rng(2);
  for (int i = 0; i < 256; ++i) buffer.SetByte(i, static_cast<uint8_t>(rng()));

  double virt = 0, wall = 0;
  bool ok = true;
  for (auto _ : state) {
    const uint64_t v0 = bench.Now();
    const auto w0 = std::chrono::steady_clock::now();
    ok = frame.ProgramDevice() && ok;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    virt += static_cast<double>(bench.Now() - v0) * 1e-9;
  }
  const double n = static_cast<double>(state.iterations());
  // The floor: the bytes on the line and the delays the talker spends per byte, plus what
  // every program run costs once (power on and off, the reset, the 128-byte download).
  const double frame10 = 10.0 / 9600.0;
  const double delay = static_cast<double>(DelayCycles()) * 500e-9;
  const double perByte = 4 * frame10 + 2 * delay;
  const double once = 0.2 + 0.4 + 0.2 + 128 * frame10;
  const double floor = 256 * perByte + once;
  state.counters["virtual_s"] = virt / n;
  state.counters["floor_s"] = floor;
  state.counters["over_floor_pct"] = (virt / n / floor - 1) * 100;
  state.counters["times_real_time"] = virt / wall;
  std::printf(
      "B6 EEPROM program: %.3f s virtual, floor %.3f s (%.2f %% over; target 5 %%), "
      "%.3f s wall%s\n",
      virt / n, floor, (virt / n / floor - 1) * 100, wall / n, ok ? "" : " -- PROGRAMMING FAILED");
  framework::e2StatusForm().OnCloseWait = nullptr;
  hw::CloseComPort();
  hw::ResetPortState();
  hw::SetIoBackend(nullptr);
}
BENCHMARK(BM_ProgramB6EepromOnTheBench)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
