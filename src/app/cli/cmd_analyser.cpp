// The logic analyser on the command line: capture the four inputs into a trace file,
// decode a trace (ours or a VCD from another tool) as I2C or Microwire traffic, and
// measure the period, frequency and duty of one input.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

#include "analyser/analyser.h"
#include "analyser/bench_source.h"
#include "analyser/capture.h"
#include "analyser/decode.h"
#include "analyser/vcd_file.h"
#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "base/format.h"
#include "framework/catalogue.h"
#include "hexedit/file_io.h"
#include "sim/bench.h"

namespace app {

namespace {

// ---- capture ----

struct TCaptureOptions {
  std::string output, source;
  int64_t buffer = 0;  // 0: the window's capacity from the settings
  double seconds = 1;
  bool force = false;
};

void RunCapture(TCliContext& ctx, const TCaptureOptions& o) {
  std::string reason;
  if (o.buffer != 0 && !(reason = analyser::BufferSizeProblem(o.buffer)).empty()) {
    *ctx.err << "varnix22: --buffer: " << reason << "\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  if (!o.source.empty() && !analyser::CheckBenchSourceText(o.source, reason)) {
    *ctx.err << "varnix22: --source: " << reason << "\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  if (hexedit::FileExists(o.output) && !o.force) {
    *ctx.err << "varnix22: " << o.output << " exists; add --force to replace it\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  THardwareSession session;
  if (!session.Open(ctx, "empty")) {
    ctx.exitCode = kExitFailed;
    return;
  }
  int64_t buffer = o.buffer;
  if (buffer == 0) {
    buffer = session.Settings().ReadInteger("Analyser", "SizeBuffer", 64000);
    if (!(reason = analyser::BufferSizeProblem(buffer)).empty()) {
      *ctx.err << "varnix22: the stored capture buffer size: " << reason << "; give --buffer\n";
      ctx.exitCode = kExitUsage;
      return;
    }
  }
  sim::TBench* bench = session.Bench();
  if (!bench && !o.source.empty()) {
    *ctx.err << "varnix22: --source needs the simulated bench (--bench bench)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  analyser::TBenchSource source;
  bool sourceOk = true;
  auto& form = analyser::RunAnlForm();
  if (bench) {
    // The source starts when the loop does (after the power-on wait), and presses the
    // stop button when it is done; without one the button is pressed after --seconds.
    form.RunLoop = [&](const std::function<void()>& loop) {
      if (!o.source.empty())
        sourceOk = analyser::StartBenchSource(*bench, o.source, source, reason);
      else
        bench->PressStopAt(bench->Now() + static_cast<uint64_t>(o.seconds * 1e9));
      if (sourceOk) loop();
    };
  } else {
    *ctx.err << "varnix22: capturing In1..In4; press the adapter's stop button to end\n";
  }
  analyser::TAnalyser a;
  a.Trace.Count = static_cast<int32_t>(buffer);
  a.Capture();
  form.RunLoop = nullptr;
  if (!sourceOk) {
    *ctx.err << "varnix22: --source: " << reason << "\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  hexedit::TFileError error;
  if (!analyser::SaveTraceFile(o.output, a.Trace, &error)) {
    *ctx.err << "varnix22: " << error.Message() << "\n";
    ctx.exitCode = kExitFailed;
    return;
  }
  const auto& s = form.LastSampling();
  *ctx.out << base::Format("%s: %d entries, %u samples of %u ns, %s%s\n", o.output, a.Trace.Count,
                           s.Samples, a.Trace.Header.Period, analyser::FormatTime(a.Total).Text,
                           s.StopButton ? "" : " (buffer full)");
  ctx.exitCode = kExitOk;
}

// ---- reading a trace for decode and measure ----

// Maps named signals of a trace file onto inputs: for a VCD by its signal names, for an
// analyser file by its input labels or In1..In4.
bool LoadTrace(TCliContext& ctx, const std::string& file, const std::string& channels,
               analyser::TTrace& trace) {
  analyser::TChannelMap map;
  std::string why;
  if (!channels.empty() && !analyser::ParseChannelMap(channels, map, why)) {
    *ctx.err << "varnix22: --channels: " << why << "\n";
    return false;
  }
  hexedit::TFileError error;
  const bool vcd = analyser::IsVcdName(file);
  if (!analyser::LoadTraceFile(file, trace, vcd ? map : analyser::TChannelMap{}, &error)) {
    *ctx.err << "varnix22: " << error.Message() << "\n";
    return false;
  }
  if (vcd || map.empty()) return true;
  const std::string labels[4] = {trace.Header.Input1Name, trace.Header.Input2Name,
                                 trace.Header.Input3Name, trace.Header.Input4Name};
  int from[4] = {-1, -1, -1, -1};  // for each input, the file's row
  for (const auto& [name, input] : map) {
    int row = -1;
    for (int r = 0; r < 4 && row < 0; ++r) {
      std::string a = labels[r], b = name, in = "in" + std::to_string(r + 1);
      std::transform(a.begin(), a.end(), a.begin(), ::tolower);
      std::transform(b.begin(), b.end(), b.begin(), ::tolower);
      if ((!a.empty() && a == b) || b == in) row = r;
    }
    if (row < 0) {
      *ctx.err << "varnix22: --channels: " << file << " has no input named \"" << name << "\"\n";
      return false;
    }
    from[input - 1] = row;
  }
  // Unmapped inputs read low; runs whose levels became equal are merged.
  analyser::TTrace t = trace;
  t.Data.clear();
  t.Times.clear();
  for (int32_t k = 0; k < trace.Count; ++k) {
    uint8_t v = 0;
    for (int n = 0; n < 4; ++n)
      if (from[n] >= 0 && (trace.Data[k] & (0x80 >> from[n]))) v |= static_cast<uint8_t>(0x80 >> n);
    if (!t.Data.empty() && t.Data.back() == v) {
      t.Times.back() = trace.Times[k];
      continue;
    }
    t.Data.push_back(v);
    t.Times.push_back(trace.Times[k]);
  }
  t.Count = static_cast<int32_t>(t.Data.size());
  trace = std::move(t);
  return true;
}

// ---- decode ----

struct TDecodeOptions {
  std::string bus, device, file, channels;
};

void RunDecode(TCliContext& ctx, const TDecodeOptions& o) {
  const int index = framework::FindDeviceByName(o.device);
  const auto want = o.bus == "i2c" ? analyser::TDecodeKind::I2C : analyser::TDecodeKind::Microwire;
  if (index < 0 || !(framework::DeviceInfo(index).Flags & framework::kFlagEmulator) ||
      analyser::DecodeKindOf(static_cast<uint16_t>(index)) != want) {
    *ctx.err << "varnix22: \"" << o.device << "\" is not a "
             << (o.bus == "i2c" ? "I2C" : "Microwire") << " device the analyser decodes ("
             << (o.bus == "i2c" ? "24C01..24C16" : "93C46..93C86") << ")\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  analyser::TTrace trace;
  if (!LoadTrace(ctx, o.file, o.channels, trace)) {
    ctx.exitCode = kExitUsage;
    return;
  }
  std::vector<uint32_t> positions;
  // The lines go out in blocks of about 64 KB: a long decode list is neither written a
  // line at a time nor held whole.
  constexpr size_t kBlock = 64 * 1024;
  std::string text;
  text.reserve(kBlock + 256);
  auto flush = [&ctx, &text] {
    ctx.out->write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
  };
  analyser::DecodeTrace(
      trace, static_cast<uint16_t>(index),
      [&](std::string_view line) {
        text.append(line);
        text.push_back('\n');
        if (text.size() >= kBlock) flush();
      },
      positions);
  flush();
  ctx.exitCode = kExitOk;
}

// ---- measure ----

struct TMeasureOptions {
  std::string file, input = "In1", channels;
};

std::string Frequency(double hz) {
  if (hz >= 1e6) return base::Format("%.3f MHz", hz / 1e6);
  if (hz >= 1e3) return base::Format("%.3f kHz", hz / 1e3);
  return base::Format("%.3f Hz", hz);
}

void RunMeasure(TCliContext& ctx, const TMeasureOptions& o) {
  int input = 0;
  if (o.input.size() == 3 && (o.input[0] == 'I' || o.input[0] == 'i') &&
      (o.input[1] == 'n' || o.input[1] == 'N') && o.input[2] >= '1' && o.input[2] <= '4')
    input = o.input[2] - '0';
  if (!input) {
    *ctx.err << "varnix22: --input " << o.input << " is not one of In1..In4\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  analyser::TTrace trace;
  if (!LoadTrace(ctx, o.file, o.channels, trace)) {
    ctx.exitCode = kExitUsage;
    return;
  }
  const auto bit = static_cast<uint8_t>(0x80 >> (input - 1));
  // The sample at which each rising and falling edge of the input happens: where run k
  // starts (the end of run k - 1). A level already high at sample 0 is no edge.
  std::vector<uint32_t> rises, falls;
  for (int32_t k = 1; k < trace.Count; ++k) {
    if (trace.Times[k - 1] == 0) continue;
    const bool was = trace.Data[k - 1] & bit, now = trace.Data[k] & bit;
    if (!was && now) rises.push_back(trace.Times[k - 1]);
    if (was && !now) falls.push_back(trace.Times[k - 1]);
  }
  if (rises.size() < 2) {
    *ctx.err << "varnix22: " << o.input << " has " << rises.size() << " rising edge(s) in "
             << o.file << ": a period needs two\n";
    ctx.exitCode = kExitFailed;
    return;
  }
  if (trace.Header.Period == 0) {
    *ctx.err << "varnix22: " << o.file << " has no sample period (taken uncalibrated)\n";
    ctx.exitCode = kExitFailed;
    return;
  }
  const size_t periods = rises.size() - 1;
  int64_t minP = INT64_MAX, maxP = 0, highSum = 0;
  size_t highCount = 0, f = 0;
  for (size_t k = 0; k < periods; ++k) {
    const int64_t p = trace.TimeOfSample(rises[k + 1]) - trace.TimeOfSample(rises[k]);
    minP = std::min(minP, p);
    maxP = std::max(maxP, p);
    while (f < falls.size() && falls[f] <= rises[k]) ++f;
    if (f < falls.size() && falls[f] < rises[k + 1]) {
      highSum += trace.TimeOfSample(falls[f]) - trace.TimeOfSample(rises[k]);
      ++highCount;
    }
  }
  const double mean =
      static_cast<double>(trace.TimeOfSample(rises.back()) - trace.TimeOfSample(rises.front())) /
      static_cast<double>(periods);
  *ctx.out << base::Format("%s: %u periods of %u ns samples\n", o.input, periods,
                           trace.Header.Period);
  *ctx.out << "period     " << analyser::FormatTime(std::llround(mean)).Text << " (min "
           << analyser::FormatTime(minP).Text << ", max " << analyser::FormatTime(maxP).Text
           << ")\n";
  *ctx.out << "frequency  " << Frequency(1e9 / mean) << "\n";
  if (highCount)
    *ctx.out << base::Format("duty       %.1f %%\n", 100.0 * static_cast<double>(highSum) /
                                                         static_cast<double>(highCount) / mean);
  ctx.exitCode = kExitOk;
}

}  // namespace

void RegisterAnalyserCommands(CLI::App& app, TCliContext& ctx) {
  auto c = std::make_shared<TCaptureOptions>();
  auto* capture =
      app.add_subcommand("capture", "Logic analyser: record In1..In4 into a trace file");
  capture->add_option("-o,--output", c->output, "Trace file to write (.ltf, or .vcd)")->required();
  capture->add_option("--buffer", c->buffer,
                      "Capacity in entries (default: the analyser window's Buffer Size)");
  capture->add_option("--source", c->source,
                      "Bench: the waveform on the inputs: i2c[:HEX], microwire[:HEX], "
                      "clock:HZ[:DUTY[:PERIODS[:INn]]] or vcd:FILE; it ends the capture");
  capture
      ->add_option("--seconds", c->seconds,
                   "Bench without --source: virtual seconds until the stop button")
      ->check(CLI::Range(0.0, 3600.0));
  capture->add_flag("-f,--force", c->force, "Replace the file when it exists");
  capture->callback([&ctx, c] { RunCapture(ctx, *c); });

  auto d = std::make_shared<TDecodeOptions>();
  auto* decode = app.add_subcommand("decode", "Decode list of a trace (.ltf or .vcd)");
  decode->add_option("BUS", d->bus, "i2c or microwire")
      ->required()
      ->check(CLI::IsMember({"i2c", "microwire"}));
  decode->add_option("DEVICE", d->device, "The memory on the bus (24C02, 93C46 x16, ...)")
      ->required();
  decode->add_option("FILE", d->file, "The trace")->required();
  decode->add_option("--channels", d->channels,
                     "Which signals are the inputs, e.g. SCL=In1,SDA=In2 (I2C: SCL In1, SDA "
                     "In2; Microwire: CLK In1, DI In2, DO In3, CS In4)");
  decode->callback([&ctx, d] { RunDecode(ctx, *d); });

  auto m = std::make_shared<TMeasureOptions>();
  auto* measure =
      app.add_subcommand("measure", "Period, frequency and duty of one input of a trace");
  measure->add_option("FILE", m->file, "The trace (.ltf or .vcd)")->required();
  measure->add_option("--input", m->input, "In1..In4 (default In1)");
  measure->add_option("--channels", m->channels, "Which signals are the inputs, e.g. CLK=In1");
  measure->callback([&ctx, m] { RunMeasure(ctx, *m); });
}

}  // namespace app
