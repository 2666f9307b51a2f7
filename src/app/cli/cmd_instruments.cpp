// The instruments and utilities on the command line: pulse, freq, compare, hexdec, doctor.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>

#include "app/cli/cli.h"
#include "app/cli/hardware.h"
#include "app/startup.h"
#include "base/format.h"
#include "hexedit/bytescope.h"
#include "hexedit/formats.h"
#include "hw/ports.h"
#include "hw/timing.h"
#include "platform/dialogs.h"
#include "sim/bench.h"
#include "sim/sources.h"
#include "tools/compare.h"
#include "tools/doctor.h"
#include "tools/freq_meter.h"
#include "tools/hex_dec.h"
#include "tools/pulse_gen.h"

namespace app {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Passes every question on and remembers the texts, so a command can tell that a model
// refused an entry.
class TRecordingDialogs final : public platform::IDialogs {
 public:
  TRecordingDialogs() : inner_(platform::Dialogs()) { platform::SetDialogs(this); }
  ~TRecordingDialogs() override { platform::SetDialogs(&inner_); }
  TRecordingDialogs(const TRecordingDialogs&) = delete;
  TRecordingDialogs& operator=(const TRecordingDialogs&) = delete;
  platform::TModalResult MessageBox(const std::string& caption, const std::string& text,
                                    unsigned buttons, platform::TMsgIcon icon) override {
    ++messages;
    return inner_.MessageBox(caption, text, buttons, icon);
  }
  void Beep() override { inner_.Beep(); }
  bool OpenFileDialog(const platform::TFileDialogRequest& r, std::string& name) override {
    return inner_.OpenFileDialog(r, name);
  }
  bool SaveFileDialog(const platform::TFileDialogRequest& r, std::string& name) override {
    return inner_.SaveFileDialog(r, name);
  }
  int messages = 0;

 private:
  platform::IDialogs& inner_;
};

// "OUT3" / "in2": the line number, 0 when the text is not such a line.
int LineNumber(const std::string& text, const char* prefix) {
  const std::string t = Lower(text);
  const std::string p = prefix;
  if (t.size() != p.size() + 1 || t.compare(0, p.size(), p) != 0) return 0;
  const char d = t.back();
  return d >= '1' && d <= (p == "out" ? '8' : '4') ? d - '0' : 0;
}

// A time or frequency with its unit: "2ms", "1kHz", "25%", "750" (µs). Returns the unit's
// index in the window's unit list (or -1) and the number's text.
struct TUnitValue {
  int unit = -1;
  std::string number;
};
TUnitValue SplitUnit(const std::string& text,
                     std::initializer_list<std::pair<const char*, int>> units, int plainUnit) {
  const std::string t = Lower(text);
  for (const auto& [suffix, unit] : units) {
    const std::string s = suffix;
    if (t.size() > s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0)
      return {unit, t.substr(0, t.size() - s.size())};
  }
  if (!t.empty() && (std::isdigit(static_cast<unsigned char>(t.back())) || t.back() == '.'))
    return {plainUnit, t};
  return {};
}

// A virtual or a real clock for --seconds: on the bench its own time, elsewhere the
// wall clock.
class TDeadline {
 public:
  TDeadline(sim::TBench* bench, double seconds) : bench_(bench) {
    if (bench_)
      benchEnd_ = bench_->Now() + static_cast<uint64_t>(seconds * 1e9);
    else
      end_ = std::chrono::steady_clock::now() +
             std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
  }
  bool Passed() const {
    return bench_ ? bench_->Now() >= benchEnd_ : std::chrono::steady_clock::now() >= end_;
  }

 private:
  sim::TBench* bench_;
  uint64_t benchEnd_ = 0;
  std::chrono::steady_clock::time_point end_;
};

// The timing the instruments need. On the bench an uncalibrated run measures it for this
// run only (put back before the settings are written); elsewhere it asks for calibrate.
class TTimingForRun {
 public:
  bool Ensure(TCliContext& ctx, sim::TBench* bench) {
    auto& p = hw::Ports();
    if (p.Delay != 0 && p.CycleTime != 0) return true;
    if (!bench) {
      *ctx.err << "varnix22: not calibrated (Delay " << p.Delay << ", CycleTime " << p.CycleTime
               << "): run varnix22 calibrate --save first\n";
      return false;
    }
    uint32_t delay = 0, cycleTime = 0;
    if (!hw::CalibrateTiming(p.LptBase, delay, cycleTime)) {
      *ctx.err << "varnix22: " << hw::kCalibrationFailedText << "\n";
      return false;
    }
    restore_ = true;
    p.Delay = delay;
    p.CycleTime = cycleTime;
    *ctx.err << "varnix22: the bench was calibrated for this run (Delay " << delay << ", CycleTime "
             << cycleTime << ")\n";
    return true;
  }
  ~TTimingForRun() {
    if (!restore_) return;
    hw::Ports().Delay = 0;
    hw::Ports().CycleTime = 0;
  }

 private:
  bool restore_ = false;
};

// ---- pulse -------------------------------------------------------------------------------

struct TPulseOptions {
  std::string line, single, period, width;
  double seconds = 10;
};

void RunPulse(TCliContext& ctx, const TPulseOptions& o) {
  const int line = LineNumber(o.line, "out");
  if (line == 0) {
    *ctx.err << "varnix22: \"" << o.line << "\" is not an output line (OUT1..OUT8)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  const bool single = !o.single.empty();
  if (!single && o.period.empty()) {
    *ctx.err << "varnix22: give --single high|low, or --period (and --width) for a train\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  const TUnitValue period =
      SplitUnit(o.period, {{"khz", 4}, {"hz", 3}, {"us", 0}, {"ms", 1}, {"s", 2}}, 0);
  const TUnitValue width = SplitUnit(o.width, {{"%", 0}, {"us", 1}, {"ms", 2}, {"s", 3}}, 1);
  if ((!o.period.empty() && period.unit < 0) || (!o.width.empty() && width.unit < 0)) {
    *ctx.err << "varnix22: a period is a number with us, ms, s, Hz or kHz; a width one with us, "
                "ms, s or %\n";
    ctx.exitCode = kExitUsage;
    return;
  }

  THardwareSession session;
  if (!session.Open(ctx, "empty")) {
    ctx.exitCode = kExitFailed;
    return;
  }
  TTimingForRun timing;
  if (!timing.Ensure(ctx, session.Bench())) {
    ctx.exitCode = kExitFailed;
    return;
  }
  tools::TPulseSettings settings;
  tools::TPulsGenForm form(settings);
  form.FormCreate();
  form.OutputComboBoxChange(line - 1);
  {
    TRecordingDialogs dialogs;
    if (!o.period.empty()) {
      while (settings.PeriodUnit != period.unit) form.PeriodBtnClick();
      form.PeriodEdit = period.number;
      form.ApplyPeriod();
    }
    if (!o.width.empty()) {
      while (settings.WidthUnit != width.unit) form.WidthBtnClick();
      form.WidthEdit = width.number;
      form.ApplyWidth();
    }
    if (dialogs.messages != 0) {
      ctx.exitCode = kExitUsage;
      return;
    }
  }
  if (single) form.ModeBtnClick();  // train -> single high
  if (single && o.single == "low") form.ModeBtnClick();

  *ctx.out << "Out" << line << ": "
           << (single ? (o.single == "high" ? "single high pulse" : "single low pulse")
                      : "pulse train, period " + std::to_string(settings.PeriodUs) + " us")
           << ", width " << settings.WidthUs << " us (" << settings.WidthCycles.load()
           << " delay-loop cycles)\n";
  sim::TBench* bench = session.Bench();
  if (bench) {
    bench->Probe().Enable(true);
    bench->ResetProbe();
  }
  const TDeadline deadline(bench, o.seconds);
  const uint64_t periods = form.RunHere([&] { return deadline.Passed(); });
  if (!single) *ctx.out << periods << " periods\n";

  if (bench) {
    // What the probe saw on the line: the generator's own check.
    const auto outLine = sim::OutLine(line);
    const auto events = bench->Probe().EventsOf(outLine);
    bool high = (bench->Probe().StartLevels() & sim::Bit(outLine)) != 0;
    uint64_t rise = 0, firstRise = 0, lastRise = 0, widthSum = 0, pulses = 0, rises = 0;
    for (const auto& e : events) {
      if (e.level == high) continue;
      high = e.level;
      const bool active = single && o.single == "low" ? !e.level : e.level;
      if (active) {
        rise = e.t;
        if (rises++ == 0) firstRise = e.t;
        lastRise = e.t;
      } else if (rises > 0) {
        widthSum += e.t - rise;
        ++pulses;
      }
    }
    *ctx.out << "probe: " << pulses << (pulses == 1 ? " pulse" : " pulses");
    if (pulses > 0)
      *ctx.out << ", mean width "
               << base::Format("%.3f",
                               static_cast<double>(widthSum) / static_cast<double>(pulses) / 1000)
               << " us";
    if (rises > 1)
      *ctx.out << ", mean period "
               << base::Format("%.3f", static_cast<double>(lastRise - firstRise) /
                                           static_cast<double>(rises - 1) / 1000)
               << " us";
    *ctx.out << "\n";
  }
  ctx.exitCode = kExitOk;
}

// ---- freq --------------------------------------------------------------------------------

struct TFreqOptions {
  std::string input, source;
  double seconds = 0;  // 0: 2 s on the bench, 5 s on the adapter
};

void RunFreq(TCliContext& ctx, const TFreqOptions& o) {
  const int input = LineNumber(o.input, "in");
  if (input == 0) {
    *ctx.err << "varnix22: \"" << o.input << "\" is not an input line (IN1..IN4)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  std::shared_ptr<sim::TClockSource> source;
  if (!o.source.empty()) {
    std::string text = o.source, reason;
    if (Lower(text).find("line=") == std::string::npos) text += ",line=In" + std::to_string(input);
    source = sim::ParseClockSource(text, reason);
    if (!source) {
      *ctx.err << "varnix22: " << reason << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
  }
  THardwareSession session;
  if (!session.Open(ctx, "empty")) {
    ctx.exitCode = kExitFailed;
    return;
  }
  sim::TBench* bench = session.Bench();
  if (source && !bench) {
    *ctx.err << "varnix22: --source is for the simulated bench (--bench bench)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  if (source) bench->AddSource(source);
  TTimingForRun timing;
  if (!timing.Ensure(ctx, bench)) {
    ctx.exitCode = kExitFailed;
    return;
  }
  tools::TFreqMeterState state;
  tools::TFreqMeterForm form(state);
  form.FormCreate();
  form.InputComboBoxChange(input - 1);
  const double seconds = o.seconds > 0 ? o.seconds : bench ? 2 : 5;
  const TDeadline deadline(bench, seconds);
  const uint64_t n = form.RunHere([&] { return !deadline.Passed(); });
  *ctx.out << form.DisplayText << "\n";
  *ctx.err << "varnix22: " << n << " measurements of In" << input << " (the last "
           << state.FreqCount.load() << " averaged), one sample = " << hw::Ports().CycleTime
           << " ns\n";
  if (n == 0) {
    *ctx.err << "varnix22: no full period of In" << input << " within " << seconds
             << " s (or the stop button was pressed)\n";
    ctx.exitCode = kExitFailed;
    return;
  }
  ctx.exitCode = kExitOk;
}

// ---- compare -----------------------------------------------------------------------------

void RunCompare(TCliContext& ctx, const std::string& a, const std::string& b) {
  hexedit::TBytescope first, second;
  for (auto [scope, name] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
    hexedit::TFileError error;
    if (!hexedit::ReadBufferFile(*scope, *name, hexedit::FormatOfName(*name), &error)) {
      *ctx.err << "varnix22: " << error.Message() << "\n";
      ctx.exitCode = kExitUsage;
      return;
    }
  }
  const auto x = first.Bytes();
  const auto y = second.Bytes();
  // Every line: the window's list stops at 31,999, a terminal need not.
  const auto r = tools::CompareBytes(x.data(), x.size(), y.data(), y.size(), UINT32_MAX);
  for (const auto& line : r.lines) *ctx.out << line << "\n";
  *ctx.out << base::Format("Differences : %u", r.count) << "\n";
  if (x.size() != y.size())
    *ctx.out << "Sizes : " << x.size() << " and " << y.size() << " bytes; the first "
             << std::min(x.size(), y.size()) << " were compared\n";
  ctx.exitCode = r.count != 0 || x.size() != y.size() ? kExitFailed : kExitOk;
}

// ---- hexdec ------------------------------------------------------------------------------

void RunHexDec(TCliContext& ctx, const std::string& value, const std::string& typeName,
               const std::string& from) {
  const int type = tools::HexDecTypeOf(typeName);
  if (type < 0) {
    *ctx.err << "varnix22: \"" << typeName << "\" is no data type (Unsigned, \"8 bits Signed\" .. "
             << "\"64 bits Float\", or u, s8, s16, s32, s64, f32, f64)\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  const bool fromHex = from != "dec";
  const auto r = tools::HexDecConvert(value, type, fromHex);
  if (!r) {
    *ctx.err << "varnix22: \"" << value << "\" is not "
             << (fromHex ? "a hexadecimal number of up to 16 digits" : "a decimal number") << "\n";
    ctx.exitCode = kExitUsage;
    return;
  }
  *ctx.out << *r << "\n";
  const bool failed = r->empty() || *r == tools::THexDecForm::kOutOfRange ||
                      (*r == tools::THexDecForm::kNan && type < 5);
  ctx.exitCode = failed ? kExitFailed : kExitOk;
}

// ---- doctor ------------------------------------------------------------------------------

void RunDoctor(TCliContext& ctx) {
  platform::TSettingsStore store;
  std::string warning;
  LoadSettings(store, platform::TSettingsStore::DefaultPath(), &warning);
  if (!warning.empty()) *ctx.err << "varnix22: " << warning << "\n";
  auto& p = hw::Ports();
  if (!ctx.lpt.empty()) p.PrinterPort = ctx.lpt;
  if (!ctx.com.empty()) p.ComPort = ctx.com;
  tools::TDoctorInput in;
  in.lpt = p.PrinterPort;
  in.com = p.ComPort;
  in.delay = p.Delay;
  in.cycleTime = p.CycleTime;
  std::unique_ptr<sim::TBench> bench;
  if (ctx.backend == "bench") {
    bench = std::make_unique<sim::TBench>();
    in.bench = bench.get();
  }
  const auto lines = tools::Diagnose(in);
  for (const auto& l : lines) *ctx.out << tools::DoctorLineText(l) << "\n";
  ctx.exitCode = tools::AnyProblem(lines) ? kExitFailed : kExitOk;
}

}  // namespace

void RegisterInstrumentCommands(CLI::App& app, TCliContext& ctx) {
  {
    auto o = std::make_shared<TPulseOptions>();
    auto* cmd = app.add_subcommand("pulse", "Pulse generator: one pulse or a train on an output");
    cmd->add_option("--line", o->line, "The output: OUT1..OUT8")->required();
    cmd->add_option("--single", o->single, "One pulse, high or low")
        ->check(CLI::IsMember({"high", "low"}));
    cmd->add_option("--period", o->period,
                    "Train period: 2000us, 2ms, 0.002s, 500Hz, 0.5kHz (a plain number is us)");
    cmd->add_option("--width", o->width,
                    "High time: 1000us, 1ms, 0.001s or 50% of the period (shorter than the "
                    "period; default 1000us)");
    cmd->add_option("--seconds", o->seconds, "How long the train runs (on the bench: virtual s)")
        ->check(CLI::Range(0.0, 3600.0));
    cmd->callback([&ctx, o] { RunPulse(ctx, *o); });
  }
  {
    auto o = std::make_shared<TFreqOptions>();
    auto* cmd = app.add_subcommand("freq", "Frequency meter: the frequency of an input");
    cmd->add_option("--input", o->input, "The input: IN1..IN4")->required();
    cmd->add_option("--seconds", o->seconds,
                    "How long to measure (default 2 virtual s on the bench, 5 s on the adapter)")
        ->check(CLI::Range(0.0, 3600.0));
    cmd->add_option("--source", o->source, "Bench: a clock on the input, e.g. clock:1kHz,duty=25%");
    cmd->callback([&ctx, o] { RunFreq(ctx, *o); });
  }
  {
    auto files = std::make_shared<std::pair<std::string, std::string>>();
    auto* cmd = app.add_subcommand(
        "compare",
        "File compare: the differing bytes of two buffer files (exit 1 when they differ)");
    cmd->add_option("A", files->first, "First file (binary, .hex, .s19 ...)")->required();
    cmd->add_option("B", files->second, "Second file")->required();
    cmd->callback([&ctx, files] { RunCompare(ctx, files->first, files->second); });
  }
  {
    struct THexDecOptions {
      std::string value, type, from = "hex";
    };
    auto o = std::make_shared<THexDecOptions>();
    auto* cmd = app.add_subcommand("hexdec", "Hex-dec converter: a bit pattern and its meaning");
    cmd->add_option("VALUE", o->value, "Hexadecimal pattern, or a decimal number with --from dec")
        ->required();
    cmd->add_option("--type", o->type,
                    "Unsigned, \"8 bits Signed\" .. \"64 bits Signed\", \"32 bits Float\", "
                    "\"64 bits Float\", or u, s8, s16, s32, s64, f32, f64")
        ->required();
    cmd->add_option("--from", o->from, "What VALUE is: hex (default) or dec")
        ->check(CLI::IsMember({"hex", "dec"}));
    cmd->callback([&ctx, o] { RunHexDec(ctx, o->value, o->type, o->from); });
  }
  {
    auto* cmd = app.add_subcommand(
        "doctor", "What stands between this machine and the adapter (port files, rights, drivers)");
    cmd->callback([&ctx] { RunDoctor(ctx); });
  }
}

}  // namespace app
