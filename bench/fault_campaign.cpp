// The seeded fault campaign: for each family on the bench, each operation a user runs
// (program --verify, read, blank) and each seed, a random image goes into the virtual
// chip, one fault from a realistic mix goes onto the wires, the operation runs through
// the command line's own code, and the outcome is judged against the chip's real memory
// (and, for a read, the file it wrote): a correct success, a reported failure, or a
// false success. Exits 1 on any false success the family could have caught.
//
//   fault_campaign [--family NAME]... [--op program|read|blank]... [--seeds N]
//                  [--seed-base B] [--list]
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "hw/driver_loader.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "sim/chips.h"
#include "sim/chips/pic.h"

namespace {

namespace fs = std::filesystem;
using sim::Bit;
using sim::TLine;

// ---------------------------------------------------------------------------------------
// The families and what their design lets them see

struct TFamily {
  const char* key;     // --family NAME
  const char* device;  // catalogue name, as the command line takes it
  const char* end;     // "" = the whole device; else the last address a run covers
  // The engine reads an acknowledge from the chip while reading, so a missing chip
  // must fail a read and a blank check.
  bool readSeesMissingChip;
  // Why a read or a blank check cannot tell that it got wrong data.
  const char* readBlind;
  bool pic = false;  // a PIC: the memory is the hex image layout, by regions
  // The part talks over the COM port (a 68HC05's bootstrap loader and talkers): its
  // faults go on the serial frames and on the reset line, not on clocked lines, and a
  // target that is missing, loses power or stops answering fails a read by a time-out.
  bool serial = false;
  // The rolling-code encoder: programmed by `varnix22 encoder`, which reads the words
  // back; the command line offers no read or blank check for it.
  bool encoder = false;
};

constexpr const char* kNoCheck =
    "the bus carries no check on data the chip sends: a corrupted bit, a chip that stops "
    "answering or an empty socket reads as data";
constexpr const char* kI2cBlind =
    "the master acknowledges each byte it reads itself and the bus carries no check on data: "
    "a corrupted bit, or a chip that stops answering in the middle of a sequential read, "
    "reads as data (an empty socket fails on the address acknowledge)";
constexpr const char* kHc05Blind =
    "the serial link carries no parity and the talker answers an address with the bare "
    "byte: a bit corrupted in the address the PC sends or in the byte the target returns "
    "reads as data (a target that is missing, loses power or stops answering fails on the "
    "talker check or a time-out)";
constexpr const char* kEncoderBlind =
    "the command line offers no read or blank check for the encoder; programming reads all "
    "twelve words back and compares them";

const std::vector<TFamily>& Families() {
  static const std::vector<TFamily> kFamilies{
      {"i2c", "24C02", "", true, kI2cBlind},
      {"microwire", "93C46", "", false, kNoCheck},
      {"spi", "25C160", "", false, kNoCheck},
      {"spi8", "25C040", "", false, kNoCheck},
      {"sda25", "SDA2516", "", false, kNoCheck},
      {"x24c00", "X24C00", "", false, kNoCheck},
      {"x24c30", "X24C30", "", false, kNoCheck},
      {"x24c44", "X24C44", "", false, kNoCheck},
      {"sde2506", "SDE2506", "", false, kNoCheck},
      {"cxk", "CXK1011", "", false, kNoCheck},
      {"m6m", "M6M80011", "", false, kNoCheck},
      {"tc89", "TC89101P", "", false, kNoCheck},
      {"w29c011", "W29C011", "FF", false, kNoCheck},
      {"pic", "PIC16F84", "", false, kNoCheck, true},
      {.key = "hc05",
       .device = "MC68HC05B6/4MHz",
       .end = "",
       .readSeesMissingChip = true,
       .readBlind = kHc05Blind,
       .serial = true},
      {.key = "encoder",
       .device = "HCS200",
       .end = "",
       .readSeesMissingChip = false,
       .readBlind = kEncoderBlind,
       .encoder = true},
  };
  return kFamilies;
}

enum class TOp { Program, Read, Blank };
constexpr std::array<const char*, 3> kOpName{"program --verify", "read", "blank"};

enum class TKind { Clean, ClockGlitch, DataGlitch, Stuck, LateEdges, NoAck, PowerDrop, Empty, N };
constexpr std::array<const char*, 8> kKindName{"none",       "clock glitch", "data glitch",
                                               "stuck line", "late edges",   "stops answering",
                                               "power drop", "empty socket"};

// Correct: the answer is true (a success the chip bears out, or "not blank" on a chip
// that is not); Failed: a failure reported where the chip was good; Blind: a false
// success of a kind the family cannot detect; False: any other false success.
enum class TOutcome { Correct, Failed, Blind, False, N };

// ---------------------------------------------------------------------------------------
// What a clean run looks like on the wires, to place the faults inside the operation

// Listens on the bench like a logic probe: when the part is powered, which lines move
// and how fast the fastest one (the clock) toggles.
class TLineWatch final : public sim::TVirtualDevice {
 public:
  std::string Name() const override { return "line watch"; }
  void OnPlug(sim::TBench& bench, uint64_t t, uint32_t levels) override {
    bench_ = &bench;
    (void)t;
    levels_ = levels;
    inputs_ = levels & sim::kInputLines;
  }
  void OnLines(uint64_t t, uint32_t levels, uint32_t changed) override {
    if ((changed & levels & Bit(TLine::Power)) && !powerOn_) powerOn_ = t;
    levels_ = levels;
    for (unsigned i = 0; i < static_cast<unsigned>(TLine::In1); ++i) {
      if (!(changed & (1u << i)) || static_cast<TLine>(i) == TLine::Power) continue;
      ++edges_[i];
      if (last_[i] && intervals_[i].size() < 50000) intervals_[i].push_back(t - last_[i]);
      if (!firstEdge_[i]) firstEdge_[i] = t;
      last_[i] = t;
      if (!first_) first_ = t;
      end_ = t;
    }
    // The chip answers on an input line: which one moves most is its data output.
    const uint32_t in = bench_->Levels() & sim::kInputLines;
    for (unsigned i = static_cast<unsigned>(TLine::In1); i < sim::kLineCount; ++i)
      if ((in ^ inputs_) & (1u << i)) ++edges_[i];
    inputs_ = in;
  }
  sim::TDrive Drive(uint64_t) override { return {}; }

  // The busiest PC-driven line is the clock, the next one the data it sends; the
  // busiest input line is the chip's data output.
  TLine Busiest(bool output, TLine except = TLine::Count) const {
    unsigned best = output ? 0 : static_cast<unsigned>(TLine::In1);
    const unsigned lo = best, hi = output ? static_cast<unsigned>(TLine::In1) : sim::kLineCount;
    uint64_t most = 0;
    for (unsigned i = lo; i < hi; ++i)
      if (static_cast<TLine>(i) != except && static_cast<TLine>(i) != TLine::StopBtn &&
          edges_[i] > most) {
        most = edges_[i];
        best = i;
      }
    return static_cast<TLine>(best);
  }
  uint64_t Edges(TLine l) const { return edges_[static_cast<unsigned>(l)]; }
  // Half a clock period: the median time between two edges of the clock.
  uint64_t Phase(TLine clock) const {
    auto v = intervals_[static_cast<unsigned>(clock)];
    if (v.empty()) return 1000;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return std::max<uint64_t>(v[v.size() / 2], 100);
  }
  uint64_t Start() const { return powerOn_ ? powerOn_ : first_; }
  uint64_t FirstEdge(TLine l) const { return firstEdge_[static_cast<unsigned>(l)]; }
  uint64_t End() const { return end_; }

 private:
  sim::TBench* bench_ = nullptr;
  uint32_t levels_ = 0, inputs_ = 0;
  uint64_t powerOn_ = 0, first_ = 0, end_ = 0;
  std::array<uint64_t, sim::kLineCount> edges_{}, last_{}, firstEdge_{};
  std::array<std::vector<uint64_t>, sim::kLineCount> intervals_{};
};

struct TProfile {
  uint64_t start = 0, end = 0, phase = 1000;
  TLine clock = TLine::Out1, dataOut = TLine::Out2, dataIn = TLine::In1;
  uint64_t clockRises = 1;
  // A serial family: the frames a clean run sends and receives (start and end above are
  // its first and last frame, phase the bit time).
  uint64_t sent = 0, received = 0;
};

// ---------------------------------------------------------------------------------------
// Faults on a serial link

// The bench carries a COM port's bytes whole, so a fault on TXD or RXD is applied to the
// frames here, between the engine and the UART, as a receiver sampling each bit in its
// middle would see it. Frames are 8N1.
struct TSerialFault {
  enum class TWhat { None, Glitch, Stuck, Late, Silence };
  TWhat what = TWhat::None;
  bool toTarget = true;        // TXD (what the PC sends) or RXD (what the target answers)
  uint64_t frame = 0;          // Glitch: the frame, counted in its direction
  uint64_t at = 0, width = 0;  // Glitch: ns from the frame's start edge
  bool level = false;          // Stuck: the level the line holds
  uint64_t from = 0, to = 0;   // Stuck: the window, in virtual time
  uint64_t delay = 0;          // Late: the data edges of a frame come this late ...
  double probability = 0;      // ... with this probability per frame
  uint64_t after = 0;          // Silence: the target stops after this many frames
};

class TSerialTap {
 public:
  void Arm(const TSerialFault& f, uint64_t seed) {
    fault_ = f;
    rng_.seed(seed);
  }
  void Clear() { *this = TSerialTap(); }

  uint64_t Sent() const { return sent_; }
  uint64_t Received() const { return received_; }
  uint64_t First() const { return first_; }
  uint64_t Last() const { return last_; }
  uint64_t BitNs() const { return bitNs_; }

  // Before every port access: a stuck-low window that began on an idle line is a frame
  // of its own for the receiver; a target that stops answering leaves the socket.
  void OnAccess(sim::TBench& b) {
    const uint64_t now = b.Now();
    if (fault_.what == TSerialFault::TWhat::Stuck && !fault_.level && !spurious_ && bitNs_ &&
        now >= fault_.from + (fault_.toTarget ? 10 * bitNs_ : 0)) {
      spurious_ = true;
      if (!covered_) {
        uint8_t byte = 0;
        for (int k = 1; k <= 8; ++k)
          if (fault_.from + k * bitNs_ + bitNs_ / 2 >= fault_.to) byte |= uint8_t(1u << (k - 1));
        if (fault_.toTarget && b.Socket())
          b.Socket()->OnSerialByte(fault_.from + 10 * bitNs_, byte);
        else if (!fault_.toTarget)
          b.SerialToPc(byte, fault_.from);
      }
    }
    if (silence_ && b.Socket()) b.Unplug();
  }

  // A byte the PC writes to the transmitter: false when the target never sees it.
  bool OnSend(sim::TBench& b, uint8_t& byte) {
    bitNs_ = Bit(b);
    const uint64_t start = std::max(b.Now(), txEnd_);
    txEnd_ = start + 10 * bitNs_;
    const uint64_t index = sent_++;
    Frame(start, true);
    const bool late = fault_.what == TSerialFault::TWhat::Late && fault_.toTarget &&
                      std::uniform_real_distribution<double>(0, 1)(rng_) < fault_.probability;
    const auto got = Sample(byte, start, late ? fault_.delay : 0, true, index);
    if (!got) return false;
    byte = *got;
    return true;
  }

  // The line status the PC reads: a frame from the target whose start bit a fault
  // removed never reaches the receiver.
  uint8_t OnLsr(sim::TBench& b, uint8_t lsr) {
    if (!(lsr & 0x01) || rxPending_) return lsr;
    bitNs_ = Bit(b);
    rxPending_ = true;
    rxStart_ = b.Now() > 10 * bitNs_ ? b.Now() - 10 * bitNs_ : 0;
    if (StartSeen(rxStart_, false, received_)) return lsr;
    (void)b.In(b.AdapterCom());  // the receiver never had it
    rxPending_ = false;
    ++received_;
    Frame(rxStart_, false);
    return static_cast<uint8_t>(lsr & ~0x01);
  }

  // The byte the PC reads from the receiver.
  uint8_t OnReceive(uint8_t byte) {
    if (!rxPending_) return byte;  // a read without a new frame (flushing stale data)
    rxPending_ = false;
    const uint64_t index = received_++;
    Frame(rxStart_, false);
    return Sample(byte, rxStart_, 0, false, index).value_or(byte);
  }

 private:
  static uint64_t Bit(sim::TBench& b) {
    const double baud = b.Uart(b.AdapterCom()).Format().Baud();
    return static_cast<uint64_t>(1e9 / baud + 0.5);
  }

  void Frame(uint64_t start, bool toTarget) {
    if (!first_) first_ = start;
    last_ = std::max(last_, start + 10 * bitNs_);
    if (fault_.what == TSerialFault::TWhat::Stuck && fault_.toTarget == toTarget &&
        start <= fault_.from && fault_.from < start + 10 * bitNs_)
      covered_ = true;
    if (fault_.what == TSerialFault::TWhat::Silence && sent_ + received_ >= fault_.after)
      silence_ = true;
  }

  // The line's level `x` ns after the frame's start edge, with the fault on it.
  bool Level(uint8_t byte, uint64_t start, uint64_t x, uint64_t delay, bool toTarget,
             uint64_t index) const {
    bool v = true;
    if (x < bitNs_ + delay)
      v = false;  // the start bit (late data edges stretch it)
    else if (const uint64_t bit = (x - delay) / bitNs_; bit <= 8)
      v = ((byte >> (bit - 1)) & 1) != 0;
    if (fault_.toTarget != toTarget) return v;
    if (fault_.what == TSerialFault::TWhat::Glitch && fault_.frame == index && x >= fault_.at &&
        x < fault_.at + fault_.width)
      v = !v;
    if (fault_.what == TSerialFault::TWhat::Stuck && start + x >= fault_.from &&
        start + x < fault_.to)
      v = fault_.level;
    return v;
  }

  // Whether the receiver sees the frame's start: a frame that begins inside a stuck
  // window has no falling edge, and a start bit that reads high is no start.
  bool StartSeen(uint64_t start, bool toTarget, uint64_t index) const {
    if (fault_.what == TSerialFault::TWhat::Stuck && fault_.toTarget == toTarget &&
        start >= fault_.from && start < fault_.to)
      return false;
    return !Level(0, start, bitNs_ / 2, 0, toTarget, index);
  }

  std::optional<uint8_t> Sample(uint8_t byte, uint64_t start, uint64_t delay, bool toTarget,
                                uint64_t index) const {
    if (!StartSeen(start, toTarget, index)) return std::nullopt;
    uint8_t r = 0;
    for (int k = 1; k <= 8; ++k)
      if (Level(byte, start, k * bitNs_ + bitNs_ / 2, delay, toTarget, index))
        r = static_cast<uint8_t>(r | (1u << (k - 1)));
    return r;
  }

  TSerialFault fault_;
  std::mt19937_64 rng_{0};
  uint64_t sent_ = 0, received_ = 0, first_ = 0, last_ = 0, bitNs_ = 0;
  uint64_t txEnd_ = 0, rxStart_ = 0;
  bool rxPending_ = false, covered_ = false, spurious_ = false, silence_ = false;
};

// ---------------------------------------------------------------------------------------
// One run

struct TFault {
  TKind kind = TKind::Clean;
  std::string text;
};

struct TRunResult {
  int code = -1;
  std::string out, err;
  uint64_t virtualNs = 0;
};

class TCampaign {
 public:
  explicit TCampaign(std::string dir) : dir_(std::move(dir)) {}

  // Runs the operation as the command line does, with `chip` in the socket (nullptr:
  // an empty socket) and `arm` placing the fault on the fresh bench.
  // `command` replaces the arguments the operation would take (the encoder's).
  TRunResult Run(const TFamily& f, TOp op, const std::shared_ptr<sim::TVirtualChip>& chip,
                 const std::function<void(sim::TBench&)>& arm,
                 const std::shared_ptr<TLineWatch>& watch = nullptr,
                 const std::vector<std::string>& command = {}) {
    std::vector<std::string> args;
    switch (op) {
      case TOp::Program:
        args = {"program", f.device, Image(), "--verify"};
        if (f.pic) args.push_back("--yes");  // the part is not blank: program it anyway
        break;
      case TOp::Read:
        args = {"read", f.device, "-o", Output(), "--force"};
        break;
      case TOp::Blank:
        args = {"blank", f.device};
        break;
    }
    if (*f.end && op != TOp::Blank) args.insert(args.end(), {"--end", f.end});
    if (!command.empty()) args = command;
    tap_.Clear();
    // The bench goes in behind a thin wrapper, so the run plugs nothing of its own and
    // keeps no socket image: the chip this campaign made is the one the run meets.
    uint64_t* endNs = &lastEnd_;
    auto make = [&]() -> std::unique_ptr<hw::TIoBackend> {
      sim::TBenchConfig config;
      config.startDenied = true;  // as a process before the driver grants its ports
      auto b = std::make_unique<sim::TBench>(config);
      b->Probe().Enable(false);
      if (chip) b->Plug(chip);
      if (watch) b->AddSource(watch);
      if (arm) arm(*b);
      return std::make_unique<TTimedBackend>(std::move(b), endNs, &tap_);
    };
    std::ostringstream out, err;
    TRunResult r;
    r.code = app::RunCommandLine(args, out, err, make);
    hw::ResetPortState();
    r.out = out.str();
    r.err = err.str();
    r.virtualNs = lastEnd_;
    return r;
  }

  std::string Image() const { return dir_ + "/image.bin"; }
  std::string Output() const { return dir_ + "/read.bin"; }
  // The serial link of the run being set up (armed by `arm`) or of the last run.
  TSerialTap& Tap() { return tap_; }

 private:
  // The bench as the run's back end, noting its virtual time when the run lets it go.
  class TTimedBackend final : public hw::TIoBackend {
   public:
    TTimedBackend(std::unique_ptr<sim::TBench> b, uint64_t* end, TSerialTap* tap)
        : b_(std::move(b)), end_(end), tap_(tap) {}
    ~TTimedBackend() override { *end_ = b_->Now(); }
    const char* Name() const override { return b_->Name(); }
    // The adapter's COM port data and line status go through the serial tap.
    uint8_t In(uint16_t port) override {
      tap_->OnAccess(*b_);
      const uint16_t com = b_->AdapterCom();
      if (port == com + 5) return tap_->OnLsr(*b_, b_->In(port));
      if (port == com && !Dlab()) return tap_->OnReceive(b_->In(port));
      return b_->In(port);
    }
    void Out(uint16_t port, uint8_t value) override {
      tap_->OnAccess(*b_);
      const uint16_t com = b_->AdapterCom();
      // A lost frame still costs the write: it goes to the scratch register.
      if (port == com && !Dlab() && !tap_->OnSend(*b_, value)) port = com + 7;
      b_->Out(port, value);
    }
    void OutWord(uint16_t port, uint16_t value) override { b_->OutWord(port, value); }
    void DelayLoop(uint32_t cycles) override { b_->DelayLoop(cycles); }
    int32_t OpenPortFile(const std::string& name, std::string* reason) override {
      return b_->OpenPortFile(name, reason);
    }
    void ClosePortFile(int32_t handle) override { b_->ClosePortFile(handle); }
    bool GetCommState(int32_t handle, hw::TCommState& state) override {
      return b_->GetCommState(handle, state);
    }
    bool SetCommState(int32_t handle, const hw::TCommState& state) override {
      return b_->SetCommState(handle, state);
    }
    bool ApplyIoAccessMap(const uint8_t* map, std::string* reason) override {
      return b_->ApplyIoAccessMap(map, reason);
    }
    bool UsesRealTime() const override { return false; }
    void KernelOut(uint16_t port, uint8_t value) override { b_->KernelOut(port, value); }

   private:
    bool Dlab() { return (b_->Uart(b_->AdapterCom()).Lcr() & 0x80) != 0; }
    std::unique_ptr<sim::TBench> b_;
    uint64_t* end_;
    TSerialTap* tap_;
  };

  std::string dir_;
  uint64_t lastEnd_ = 0;
  TSerialTap tap_;
};

// ---------------------------------------------------------------------------------------
// Seeds, faults and the verdict

struct TCounts {
  std::array<uint64_t, static_cast<size_t>(TOutcome::N)> outcome{};
  std::array<std::array<uint64_t, static_cast<size_t>(TOutcome::N)>, static_cast<size_t>(TKind::N)>
      byKind{};
  uint64_t errors = 0;
  double wallSeconds = 0;
  uint64_t runs = 0;
};

uint64_t Draw(std::mt19937_64& rng, uint64_t lo, uint64_t hi) {  // [lo, hi]
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<uint64_t>(lo, hi)(rng);
}

// The kind of fault, drawn from the mix.
TKind DrawKind(std::mt19937_64& rng) {
  static constexpr std::array<std::pair<TKind, int>, 7> kMix{{{TKind::ClockGlitch, 20},
                                                              {TKind::DataGlitch, 20},
                                                              {TKind::Stuck, 15},
                                                              {TKind::LateEdges, 15},
                                                              {TKind::NoAck, 12},
                                                              {TKind::PowerDrop, 12},
                                                              {TKind::Empty, 6}}};
  int pick = static_cast<int>(Draw(rng, 0, 99));
  TKind kind = TKind::Empty;
  for (const auto& [k, w] : kMix) {
    if (pick < w) {
      kind = k;
      break;
    }
    pick -= w;
  }
  return kind;
}

// One fault from the mix, placed inside the operation the profile describes.
// The faults every family shares: power dropping for a moment within [from, to), or (for
// any other kind) an empty socket. Returns the kind placed and describes it in `text`.
TKind PlaceSupplyFault(TKind kind, std::mt19937_64& rng, sim::TBench& bench, uint64_t from,
                       uint64_t to, char* text, size_t size) {
  if (kind == TKind::PowerDrop) {
    const uint64_t width = Draw(rng, 1000, 100000);
    const uint64_t at = bench.Faults().AddDropout(TLine::Power, from, to, width);
    std::snprintf(text, size, "power drops for %llu ns at %llu ns",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(at));
    return kind;
  }
  bench.Unplug();
  std::snprintf(text, size, "empty socket");
  return TKind::Empty;
}

TFault PlaceFault(std::mt19937_64& rng, const TProfile& p, sim::TBench& bench) {
  TKind kind = DrawKind(rng);
  auto& faults = bench.Faults();
  faults.Seed(rng());
  const uint64_t from = p.start, to = std::max(p.end, p.start + 1);
  char text[160] = "";
  switch (kind) {
    case TKind::ClockGlitch:
    case TKind::DataGlitch: {
      const TLine line = kind == TKind::ClockGlitch ? p.clock
                         : Draw(rng, 0, 1)          ? p.dataOut
                                                    : p.dataIn;
      const uint64_t width = Draw(rng, 50, p.phase);
      const uint64_t at = faults.AddGlitch(line, from, to, width);
      std::snprintf(text, sizeof text, "%s glitch of %llu ns at %llu ns", sim::LineName(line),
                    static_cast<unsigned long long>(width), static_cast<unsigned long long>(at));
      break;
    }
    case TKind::Stuck: {
      const std::array<TLine, 3> lines{p.clock, p.dataOut, p.dataIn};
      const TLine line = lines[Draw(rng, 0, 2)];
      const bool level = Draw(rng, 0, 1) != 0;
      const uint64_t at = Draw(rng, from, to - 1), len = Draw(rng, p.phase, 64 * p.phase);
      faults.StickLine(line, level, at, at + len);
      std::snprintf(text, sizeof text, "%s stuck %s for %llu ns at %llu ns", sim::LineName(line),
                    level ? "high" : "low", static_cast<unsigned long long>(len),
                    static_cast<unsigned long long>(at));
      break;
    }
    case TKind::LateEdges: {
      const TLine line = Draw(rng, 0, 1) ? p.clock : p.dataOut;
      const uint64_t delay = Draw(rng, p.phase / 4, 2 * p.phase);
      const double probability = static_cast<double>(Draw(rng, 1, 8)) /
                                 static_cast<double>(std::max<uint64_t>(p.clockRises * 2, 8));
      faults.DelayEdges(line, delay, probability);
      std::snprintf(text, sizeof text, "%s edges %llu ns late with probability %.5f",
                    sim::LineName(line), static_cast<unsigned long long>(delay), probability);
      break;
    }
    case TKind::NoAck: {
      const uint64_t edges = Draw(rng, 1, p.clockRises);
      faults.SilenceAfter(p.clock, edges);
      std::snprintf(text, sizeof text, "chip stops answering after %llu clocks (byte %llu)",
                    static_cast<unsigned long long>(edges),
                    static_cast<unsigned long long>(edges / 8));
      break;
    }
    default:
      kind = PlaceSupplyFault(kind, rng, bench, from, to, text, sizeof text);
      break;
  }
  return {kind, text};
}

// One fault from the same mix on a serial target: the reset line (RTS) takes the clock
// glitches, the frames on TXD and RXD the data glitches, stuck lines and late edges.
TFault PlaceSerialFault(std::mt19937_64& rng, const TProfile& p, sim::TBench& bench,
                        TSerialTap& tap) {
  TKind kind = DrawKind(rng);
  auto& faults = bench.Faults();
  faults.Seed(rng());
  const uint64_t from = p.start, to = std::max(p.end, p.start + 1), bit = p.phase;
  using W = TSerialFault::TWhat;
  TSerialFault sf;
  char text[160] = "";
  auto lineName = [](bool toTarget) { return toTarget ? "TXD" : "RXD"; };
  switch (kind) {
    case TKind::ClockGlitch: {
      const uint64_t width = Draw(rng, 50, bit);
      const uint64_t at = faults.AddGlitch(TLine::RTS, from, to, width);
      std::snprintf(text, sizeof text, "RTS (reset) glitch of %llu ns at %llu ns",
                    static_cast<unsigned long long>(width), static_cast<unsigned long long>(at));
      break;
    }
    case TKind::DataGlitch: {
      sf.what = W::Glitch;
      sf.toTarget = p.received == 0 || Draw(rng, 0, 1) != 0;
      sf.frame = Draw(rng, 0, (sf.toTarget ? p.sent : p.received) - 1);
      sf.at = Draw(rng, 0, 10 * bit - 1);
      sf.width = Draw(rng, 50, bit);
      std::snprintf(text, sizeof text, "%s glitch of %llu ns, %llu ns into frame %llu",
                    lineName(sf.toTarget), static_cast<unsigned long long>(sf.width),
                    static_cast<unsigned long long>(sf.at),
                    static_cast<unsigned long long>(sf.frame));
      break;
    }
    case TKind::Stuck: {
      const uint64_t which = Draw(rng, 0, 2);
      const bool level = Draw(rng, 0, 1) != 0;
      const uint64_t at = Draw(rng, from, to - 1), len = Draw(rng, bit, 64 * bit);
      if (which == 2) {
        faults.StickLine(TLine::RTS, level, at, at + len);
      } else {
        sf.what = W::Stuck;
        sf.toTarget = which == 0;
        sf.level = level;
        sf.from = at;
        sf.to = at + len;
      }
      std::snprintf(text, sizeof text, "%s stuck %s for %llu ns at %llu ns",
                    which == 2 ? "RTS (reset)" : lineName(which == 0), level ? "high" : "low",
                    static_cast<unsigned long long>(len), static_cast<unsigned long long>(at));
      break;
    }
    case TKind::LateEdges: {
      sf.what = W::Late;
      sf.toTarget = true;
      sf.delay = Draw(rng, bit / 4, 2 * bit);
      sf.probability = static_cast<double>(Draw(rng, 1, 8)) /
                       static_cast<double>(std::max<uint64_t>(p.sent * 2, 8));
      std::snprintf(text, sizeof text, "TXD data edges %llu ns late with probability %.5f",
                    static_cast<unsigned long long>(sf.delay), sf.probability);
      break;
    }
    case TKind::NoAck: {
      sf.what = W::Silence;
      sf.after = Draw(rng, 1, p.sent + p.received);
      std::snprintf(text, sizeof text, "target stops answering after %llu frames",
                    static_cast<unsigned long long>(sf.after));
      break;
    }
    default:
      kind = PlaceSupplyFault(kind, rng, bench, from, to, text, sizeof text);
      break;
  }
  tap.Arm(sf, rng());
  return {kind, text};
}

std::vector<uint8_t> RandomBytes(std::mt19937_64& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TCase {
  std::shared_ptr<sim::TVirtualChip> chip;
  std::vector<uint8_t> image;   // what program writes
  size_t span = 0;              // bytes the operation covers
  std::vector<uint32_t> cells;  // a PIC: the image bytes its regions hold
  // The encoder: its command line, and whether it composes the words from entries (then
  // the words it reports are in the file it saves with -o).
  std::vector<std::string> command;
  bool composed = false;
};

std::string Hex(std::mt19937_64& rng, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < digits; ++i) s += kDigits[rng() & 15];
  return s;
}

// The encoder holds random words; half the seeds program a random 24-byte image as it
// stands (`encoder hcsxxx`), half compose the words from random entries (`encoder hcs200`,
// saving the words it sends with -o).
bool PrepareEncoder(TCampaign& c, std::mt19937_64& rng, TCase& k) {
  auto& mem = k.chip->Memory();
  for (auto& b : mem) b = static_cast<uint8_t>(rng());
  k.span = mem.size();
  std::error_code ec;
  fs::remove(c.Output(), ec);
  k.composed = Draw(rng, 0, 1) != 0;
  if (!k.composed) {
    k.image = RandomBytes(rng, k.span);
    k.command = {"encoder", "hcsxxx", c.Image()};
    return WriteFile(c.Image(), k.image);
  }
  k.command = {"encoder",
               "hcs200",
               "--manufacturer-code",
               Hex(rng, 16),
               "--serial",
               Hex(rng, 8),
               "--seed",
               Hex(rng, 8),
               "--counter",
               Hex(rng, 4),
               "--trip",
               Draw(rng, 0, 1) ? "9V" : "6V",
               "--bit-time",
               Draw(rng, 0, 1) ? "200us" : "400us",
               "-o",
               c.Output()};
  return true;
}

// A PIC's image bytes that hold its memory: the program words, the ID words, the
// configuration word and the data EEPROM (low bytes).
std::vector<uint32_t> PicCells(const sim::TVirtualPic& pic) {
  std::vector<uint32_t> cells;
  auto word = [&](uint32_t w) {
    cells.push_back(2 * w);
    cells.push_back(2 * w + 1);
  };
  for (uint32_t w = 0; w < pic.Params().programWords; ++w) word(w);
  for (uint32_t w = 0; w < 4; ++w) word(pic.IdWord() + w);
  word(pic.ConfigWord());
  for (uint32_t n = 0; n < pic.Params().eepromBytes; ++n)
    cells.push_back(sim::TVirtualPic::kEepromBase + 2 * n);
  return cells;
}

// Random PIC contents: words within the core's width, an unprotected configuration.
void RandomPic(sim::TVirtualPic& pic, std::mt19937_64& rng) {
  for (uint32_t w = 0; w < pic.Params().programWords; ++w)
    pic.SetWord(w, static_cast<uint16_t>(rng() & pic.CoreMask()));
  for (uint32_t w = 0; w < 4; ++w)
    pic.SetWord(pic.IdWord() + w, static_cast<uint16_t>(rng() & pic.CoreMask()));
  pic.SetWord(pic.ConfigWord(), static_cast<uint16_t>((rng() | pic.Params().protectMask) & 0x3FFF));
  for (uint32_t n = 0; n < pic.Params().eepromBytes; ++n)
    pic.SetEeprom(n, static_cast<uint8_t>(rng()));
}

bool PreparePic(TCampaign& c, TOp op, std::mt19937_64& rng, TCase& k) {
  auto* pic = dynamic_cast<sim::TVirtualPic*>(k.chip.get());
  if (!pic) return false;
  k.cells = PicCells(*pic);
  k.span = k.chip->Memory().size();
  switch (op) {
    case TOp::Program: {
      RandomPic(*pic, rng);  // what the part held before
      sim::TVirtualPic other(pic->Params());
      RandomPic(other, rng);
      k.image = other.Memory();
      return WriteFile(c.Image(), k.image);
    }
    case TOp::Read: {
      RandomPic(*pic, rng);
      std::error_code ec;
      fs::remove(c.Output(), ec);
      return true;
    }
    case TOp::Blank:
      if (Draw(rng, 0, 1)) {
        const uint32_t w = static_cast<uint32_t>(Draw(rng, 0, pic->Params().programWords - 1));
        pic->SetWord(w, static_cast<uint16_t>(Draw(rng, 0, pic->CoreMask() - 1)));
      }
      return true;
  }
  return false;
}

// A fresh chip holding random data (an erased one, or one stray byte, for a blank check)
// and, for program, a different random image in the file.
bool PrepareCase(TCampaign& c, const TFamily& f, TOp op, std::mt19937_64& rng, TCase& k) {
  k.chip = sim::MakeVirtualChip(f.device);
  if (!k.chip) return false;
  if (f.pic) return PreparePic(c, op, rng, k);
  if (f.encoder) return op == TOp::Program && PrepareEncoder(c, rng, k);
  auto& mem = k.chip->Memory();
  k.span = *f.end ? std::strtoul(f.end, nullptr, 16) + 1 : mem.size();
  switch (op) {
    case TOp::Program:
      for (auto& b : mem) b = static_cast<uint8_t>(rng());
      k.image = RandomBytes(rng, k.span);
      return WriteFile(c.Image(), k.image);
    case TOp::Read: {
      for (auto& b : mem) b = static_cast<uint8_t>(rng());
      std::error_code ec;
      fs::remove(c.Output(), ec);
      return true;
    }
    case TOp::Blank:
      std::fill(mem.begin(), mem.end(), 0xFF);
      if (Draw(rng, 0, 1))
        mem[Draw(rng, 0, mem.size() - 1)] = static_cast<uint8_t>(Draw(rng, 0, 0xFE));
      return true;
  }
  return false;
}

// The encoder: the chip holds the words the command says it wrote: the image file, or
// for composed words the file it saved and the encryption key it printed (key words 3..0,
// most significant first).
bool EncoderHolds(TCampaign& c, const TCase& k, const std::string& out) {
  const auto& mem = k.chip->Memory();
  if (!k.composed)
    return k.image.size() == mem.size() && std::equal(mem.begin(), mem.end(), k.image.begin());
  const auto file = ReadFile(c.Output());
  if (file.size() != mem.size() || !std::equal(mem.begin(), mem.end(), file.begin())) return false;
  const std::string label = "Encryption Key ";
  const size_t at = out.find(label);
  if (at == std::string::npos || out.size() < at + label.size() + 16) return false;
  char key[17];
  std::snprintf(key, sizeof key, "%02X%02X%02X%02X%02X%02X%02X%02X", mem[7], mem[6], mem[5], mem[4],
                mem[3], mem[2], mem[1], mem[0]);
  std::string printed = out.substr(at + label.size(), 16);
  for (auto& ch : printed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return printed == key;
}

// Whether the chip (and the file a read wrote) hold what a success claims.
bool ClaimHolds(TCampaign& c, TOp op, const TCase& k, const std::string& out = "") {
  const auto& mem = k.chip->Memory();
  if (!k.command.empty()) return EncoderHolds(c, k, out);
  if (!k.cells.empty()) {
    const auto* pic = dynamic_cast<const sim::TVirtualPic*>(k.chip.get());
    const std::vector<uint8_t> file = op == TOp::Read ? ReadFile(c.Output()) : k.image;
    if (op == TOp::Blank) {
      const sim::TVirtualPic erased(pic->Params());
      return std::all_of(k.cells.begin(), k.cells.end(),
                         [&](uint32_t a) { return mem[a] == erased.Memory()[a]; });
    }
    return file.size() >= mem.size() && std::all_of(k.cells.begin(), k.cells.end(),
                                                    [&](uint32_t a) { return file[a] == mem[a]; });
  }
  switch (op) {
    case TOp::Program:
      return std::equal(k.image.begin(), k.image.end(), mem.begin());
    case TOp::Read: {
      const auto file = ReadFile(c.Output());
      return file.size() == k.span && std::equal(file.begin(), file.end(), mem.begin());
    }
    case TOp::Blank:
      return std::all_of(mem.begin(), mem.end(), [](uint8_t b) { return b == 0xFF; });
  }
  return false;
}

// A clean run with a probe on the lines: where the operation lies in virtual time and
// which lines are its clock and data.
bool Profile(TCampaign& c, const TFamily& f, TOp op, TProfile& p, std::string& why) {
  // The first run in a fresh settings folder calibrates the bench's timing first (seconds
  // of virtual time) and keeps it; every later run starts its operation that much
  // earlier. A throwaway run makes the calibration, so the profile's times are those of
  // the seeded runs and the faults fall inside the operation.
  static bool calibrated = false;
  if (!calibrated) {
    calibrated = true;
    std::mt19937_64 warm(0x5EED);
    TCase w;
    if (PrepareCase(c, f, op, warm, w)) c.Run(f, op, w.chip, nullptr, nullptr, w.command);
  }
  std::mt19937_64 rng(0x5EED);
  TCase k;
  if (!PrepareCase(c, f, op, rng, k)) {
    why = "no virtual chip or no scratch file";
    return false;
  }
  if (op == TOp::Blank && !f.pic) std::fill(k.chip->Memory().begin(), k.chip->Memory().end(), 0xFF);
  if (op == TOp::Blank && f.pic) k.chip = sim::MakeVirtualChip(f.device);  // erased
  auto watch = std::make_shared<TLineWatch>();
  const TRunResult r = c.Run(f, op, k.chip, nullptr, watch, k.command);
  const bool expectOk = op != TOp::Blank || ClaimHolds(c, op, k);
  if ((r.code == 0) != expectOk || (r.code == 0 && !ClaimHolds(c, op, k, r.out))) {
    why = "the run without a fault ended " + std::to_string(r.code) + ": " + r.err;
    return false;
  }
  if (f.serial) {
    // The link's frames place the faults: from the first to the last, one bit a phase.
    const TSerialTap& tap = c.Tap();
    if (!tap.Sent() || !tap.BitNs()) {
      why = "the run without a fault sent nothing on the serial link";
      return false;
    }
    p.start = tap.First();
    p.end = std::max(tap.Last(), p.start + 1);
    p.phase = tap.BitNs();
    p.sent = tap.Sent();
    p.received = tap.Received();
    p.clock = TLine::RTS;
    p.dataOut = TLine::TXD;
    p.dataIn = TLine::CTS;
    p.clockRises = 1;
    return true;
  }
  p.start = watch->Start();
  p.end = std::max(watch->End(), p.start + 1);
  p.clock = watch->Busiest(true, TLine::Power);
  p.dataOut = watch->Busiest(true, p.clock);
  p.dataIn = watch->Busiest(false);
  p.phase = watch->Phase(p.clock);
  // The part is powered some time before the first clock (the supply settling): the
  // operation starts with the clock, a phase before its first edge (a start condition).
  if (const uint64_t clocked = watch->FirstEdge(p.clock); clocked > p.start + p.phase)
    p.start = clocked - p.phase;
  // An erased chip sends only ones: its data line is found on a read of random data.
  if (op == TOp::Blank) {
    TProfile read;
    if (!Profile(c, f, TOp::Read, read, why)) return false;
    p.dataIn = read.dataIn;
  }
  p.clockRises = std::max<uint64_t>(watch->Edges(p.clock) / 2, 1);
  return true;
}

struct TOptions {
  std::vector<std::string> families;
  std::vector<TOp> ops{TOp::Program, TOp::Read, TOp::Blank};
  uint64_t seeds = 1000;
  uint64_t seedBase = 1;
  bool verbose = false;
};

constexpr const char* kUsage =
    "usage: fault_campaign [--family NAME]... [--op program|read|blank]... [--seeds N] "
    "[--seed-base B] [--verbose] [--list]\n"
    "  --family   a family to run (repeatable; default: all, --list names them)\n"
    "  --op       an operation to run (repeatable; default: all three)\n"
    "  --seeds    seeds per family and operation (default 1000)\n"
    "  --seed-base the first seed (default 1); --seeds 1 --seed-base S repeats one run\n"
    "  --verbose  name each undetectable result and each run that ended in a usage error\n"
    "Exit status: 0 no false success, 1 a false success, 2 bad usage or a run without a\n"
    "fault that went wrong.\n";

int Usage(const char* why) {
  std::cerr << "fault_campaign: " << why << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  bool opsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--list") {
      for (const auto& f : Families()) std::cout << f.key << "  " << f.device << "\n";
      return 0;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--family") {
      const char* v = value();
      if (!v) return Usage("--family needs a name (--list shows them)");
      const bool known = std::any_of(Families().begin(), Families().end(),
                                     [&](const TFamily& f) { return std::string(f.key) == v; });
      if (!known)
        return Usage((std::string("no family \"") + v + "\" (--list shows them)").c_str());
      o.families.push_back(v);
    } else if (a == "--op") {
      const char* v = value();
      const std::string s = v ? v : "";
      if (!opsGiven) o.ops.clear();
      opsGiven = true;
      if (s == "program")
        o.ops.push_back(TOp::Program);
      else if (s == "read")
        o.ops.push_back(TOp::Read);
      else if (s == "blank")
        o.ops.push_back(TOp::Blank);
      else
        return Usage("--op takes program, read or blank");
    } else if (a == "--seeds" || a == "--seed-base") {
      const char* v = value();
      char* endp = nullptr;
      const unsigned long long n = v ? std::strtoull(v, &endp, 10) : 0;
      if (!v || *endp || (a == "--seeds" && n == 0))
        return Usage((a + " needs a whole number").c_str());
      (a == "--seeds" ? o.seeds : o.seedBase) = n;
    } else {
      return Usage(("unknown argument " + a).c_str());
    }
  }

  // The command line keeps its settings and calibration under HOME: give it its own.
  char tmpl[] = "/tmp/fault-campaign-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return Usage("cannot make a scratch directory");
  setenv("HOME", dir, 1);
  setenv("XDG_CONFIG_HOME", dir, 1);
  setenv("XDG_STATE_HOME", dir, 1);
  // The port-access driver module sits beside the command-line program in the build
  // folder, one level above this one.
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (const fs::path& folder : {self, self.parent_path()})
    if (fs::exists(folder / "varnixio.sys", ec)) {
      hw::SetProgramFolder(folder.string());
      break;
    }
  TCampaign campaign(dir);

  bool anyFalse = false, anyBroken = false;
  std::vector<std::string> blindNotes;
  std::printf("%-9s %-17s %6s %8s %8s %8s %6s %6s %9s\n", "family", "operation", "runs", "correct",
              "failed", "undetect", "FALSE", "error", "wall s");
  for (const auto& f : Families()) {
    if (!o.families.empty() &&
        std::find(o.families.begin(), o.families.end(), f.key) == o.families.end())
      continue;
    for (TOp op : o.ops) {
      const char* opName = kOpName[static_cast<size_t>(op)];
      if (f.encoder && op != TOp::Program) {
        std::printf("%-9s %-17s not offered: %s\n", f.key, opName, f.readBlind);
        continue;
      }
      TProfile p;
      std::string why;
      if (!Profile(campaign, f, op, p, why)) {
        std::printf("%-9s %-17s reference run failed: %s\n", f.key, opName, why.c_str());
        anyBroken = true;
        continue;
      }
      TCounts n;
      std::vector<std::string> falses;
      const auto t0 = std::chrono::steady_clock::now();
      for (uint64_t s = o.seedBase; s < o.seedBase + o.seeds; ++s) {
        std::mt19937_64 rng(s * 0x9E3779B97F4A7C15ull ^ std::hash<std::string>{}(f.key) ^
                            static_cast<uint64_t>(op));
        TCase k;
        if (!PrepareCase(campaign, f, op, rng, k)) return Usage("cannot write the scratch image");
        TFault fault;
        auto chip = k.chip;
        const TRunResult r = campaign.Run(
            f, op, chip,
            [&](sim::TBench& b) {
              fault =
                  f.serial ? PlaceSerialFault(rng, p, b, campaign.Tap()) : PlaceFault(rng, p, b);
            },
            nullptr, k.command);
        // Nothing an operation claims holds for an empty socket.
        const bool plugged = fault.kind != TKind::Empty;
        // A serial target that is gone, unpowered or silent leaves the read waiting for
        // an answer: a success then is no blind spot.
        const bool lostTarget =
            f.serial && (fault.kind == TKind::NoAck || fault.kind == TKind::PowerDrop ||
                         fault.kind == TKind::Empty);
        TOutcome out;
        if (op == TOp::Blank && r.code == 1 && plugged && !ClaimHolds(campaign, op, k)) {
          out = TOutcome::Correct;  // "not blank" on a chip that is not
        } else if (r.code == 0) {
          if (plugged && ClaimHolds(campaign, op, k, r.out))
            out = TOutcome::Correct;
          else if (op != TOp::Program && !lostTarget &&
                   !(fault.kind == TKind::Empty && f.readSeesMissingChip))
            out = TOutcome::Blind;
          else
            out = TOutcome::False;
        } else {
          out = TOutcome::Failed;
          if (r.code != 1) {
            ++n.errors;
            if (o.verbose)
              std::fprintf(stderr, "seed %llu: exit %d: %s", static_cast<unsigned long long>(s),
                           r.code, r.err.c_str());
          }
        }
        ++n.runs;
        ++n.outcome[static_cast<size_t>(out)];
        ++n.byKind[static_cast<size_t>(fault.kind)][static_cast<size_t>(out)];
        if (out == TOutcome::False)
          falses.push_back("seed " + std::to_string(s) + ": " + fault.text);
        if (o.verbose && out == TOutcome::Blind)
          std::fprintf(stderr, "%s %s seed %llu undetectable: %s\n", f.key, opName,
                       static_cast<unsigned long long>(s), fault.text.c_str());
      }
      n.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::printf("%-9s %-17s %6llu %8llu %8llu %8llu %6llu %6llu %9.1f\n", f.key, opName,
                  static_cast<unsigned long long>(n.runs),
                  static_cast<unsigned long long>(n.outcome[0]),
                  static_cast<unsigned long long>(n.outcome[1]),
                  static_cast<unsigned long long>(n.outcome[2]),
                  static_cast<unsigned long long>(n.outcome[3]),
                  static_cast<unsigned long long>(n.errors), n.wallSeconds);
      std::string kinds = "    by fault:";
      for (size_t k = 1; k < static_cast<size_t>(TKind::N); ++k) {
        const auto& c = n.byKind[k];
        const uint64_t total = c[0] + c[1] + c[2] + c[3];
        if (!total) continue;
        char part[160];
        std::snprintf(part, sizeof part, " %s %llu (%llu/%llu/%llu/%llu);", kKindName[k],
                      static_cast<unsigned long long>(total), static_cast<unsigned long long>(c[0]),
                      static_cast<unsigned long long>(c[1]), static_cast<unsigned long long>(c[2]),
                      static_cast<unsigned long long>(c[3]));
        kinds += part;
      }
      std::printf("%s\n", kinds.c_str());
      if (f.serial)
        std::printf(
            "    serial link, bit %llu ns, %llu frames sent and %llu received over %.3f ms; "
            "clock glitches go on RTS (the target's reset)\n",
            static_cast<unsigned long long>(p.phase), static_cast<unsigned long long>(p.sent),
            static_cast<unsigned long long>(p.received), (p.end - p.start) / 1e6);
      else
        std::printf("    clock %s, data %s -> %s, half period %llu ns, operation %.3f ms\n",
                    sim::LineName(p.clock), sim::LineName(p.dataOut), sim::LineName(p.dataIn),
                    static_cast<unsigned long long>(p.phase), (p.end - p.start) / 1e6);
      for (const auto& line : falses) std::printf("    FALSE SUCCESS %s\n", line.c_str());
      std::fflush(stdout);
      if (!falses.empty()) anyFalse = true;
      if (n.outcome[static_cast<size_t>(TOutcome::Blind)])
        blindNotes.push_back(std::string(f.key) + " " + opName + ": " +
                             std::to_string(n.outcome[static_cast<size_t>(TOutcome::Blind)]) +
                             " wrong results it cannot detect: " + f.readBlind);
    }
  }
  std::printf(
      "\nby fault: runs (correct/failed/undetectable/false). program is run as a user runs "
      "it, with --verify:\nfamilies that read no acknowledge report a write as done, and "
      "only the verify that follows can tell.\n");
  if (!blindNotes.empty()) {
    std::printf("where a read or blank check cannot detect wrong data, and why:\n");
    for (const auto& line : blindNotes) std::printf("  %s\n", line.c_str());
  }
  fs::remove_all(dir, ec);
  if (anyFalse) {
    std::printf("false successes found\n");
    return 1;
  }
  return anyBroken ? 2 : 0;
}
