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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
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
};

constexpr const char* kNoCheck =
    "the bus carries no check on data the chip sends: a corrupted bit, a chip that stops "
    "answering or an empty socket reads as data";
constexpr const char* kI2cBlind =
    "the master acknowledges each byte it reads itself and the bus carries no check on data: "
    "a corrupted bit, or a chip that stops answering in the middle of a sequential read, "
    "reads as data (an empty socket fails on the address acknowledge)";

const std::vector<TFamily>& Families() {
  static const std::vector<TFamily> kFamilies{
      {"i2c", "24C02", "", true, kI2cBlind},         {"microwire", "93C46", "", false, kNoCheck},
      {"spi", "25C160", "", false, kNoCheck},        {"spi8", "25C040", "", false, kNoCheck},
      {"sda25", "SDA2516", "", false, kNoCheck},     {"x24c00", "X24C00", "", false, kNoCheck},
      {"x24c30", "X24C30", "", false, kNoCheck},     {"x24c44", "X24C44", "", false, kNoCheck},
      {"sde2506", "SDE2506", "", false, kNoCheck},   {"cxk", "CXK1011", "", false, kNoCheck},
      {"m6m", "M6M80011", "", false, kNoCheck},      {"tc89", "TC89101P", "", false, kNoCheck},
      {"w29c011", "W29C011", "FF", false, kNoCheck}, {"pic", "PIC16F84", "", false, kNoCheck, true},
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
  uint64_t End() const { return end_; }

 private:
  sim::TBench* bench_ = nullptr;
  uint32_t levels_ = 0, inputs_ = 0;
  uint64_t powerOn_ = 0, first_ = 0, end_ = 0;
  std::array<uint64_t, sim::kLineCount> edges_{}, last_{};
  std::array<std::vector<uint64_t>, sim::kLineCount> intervals_{};
};

struct TProfile {
  uint64_t start = 0, end = 0, phase = 1000;
  TLine clock = TLine::Out1, dataOut = TLine::Out2, dataIn = TLine::In1;
  uint64_t clockRises = 1;
};

// ---------------------------------------------------------------------------------------
// One run

struct TFault {
  TKind kind = TKind::Clean;
  std::string text;
};

struct TRunResult {
  int code = -1;
  std::string err;
  uint64_t virtualNs = 0;
};

class TCampaign {
 public:
  explicit TCampaign(std::string dir) : dir_(std::move(dir)) {}

  // Runs the operation as the command line does, with `chip` in the socket (nullptr:
  // an empty socket) and `arm` placing the fault on the fresh bench.
  TRunResult Run(const TFamily& f, TOp op, const std::shared_ptr<sim::TVirtualChip>& chip,
                 const std::function<void(sim::TBench&)>& arm,
                 const std::shared_ptr<TLineWatch>& watch = nullptr) {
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
      return std::make_unique<TTimedBackend>(std::move(b), endNs);
    };
    std::ostringstream out, err;
    TRunResult r;
    r.code = app::RunCommandLine(args, out, err, make);
    hw::ResetPortState();
    r.err = err.str();
    r.virtualNs = lastEnd_;
    return r;
  }

  std::string Image() const { return dir_ + "/image.bin"; }
  std::string Output() const { return dir_ + "/read.bin"; }

 private:
  // The bench as the run's back end, noting its virtual time when the run lets it go.
  class TTimedBackend final : public hw::TIoBackend {
   public:
    TTimedBackend(std::unique_ptr<sim::TBench> b, uint64_t* end) : b_(std::move(b)), end_(end) {}
    ~TTimedBackend() override { *end_ = b_->Now(); }
    const char* Name() const override { return b_->Name(); }
    uint8_t In(uint16_t port) override { return b_->In(port); }
    void Out(uint16_t port, uint8_t value) override { b_->Out(port, value); }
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
    std::unique_ptr<sim::TBench> b_;
    uint64_t* end_;
  };

  std::string dir_;
  uint64_t lastEnd_ = 0;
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

// One fault from the mix, placed inside the operation the profile describes.
TFault PlaceFault(std::mt19937_64& rng, const TProfile& p, sim::TBench& bench) {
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
    case TKind::PowerDrop: {
      const uint64_t width = Draw(rng, 1000, 100000);
      const uint64_t at = faults.AddDropout(TLine::Power, from, to, width);
      std::snprintf(text, sizeof text, "power drops for %llu ns at %llu ns",
                    static_cast<unsigned long long>(width), static_cast<unsigned long long>(at));
      break;
    }
    default:
      kind = TKind::Empty;
      bench.Unplug();
      std::snprintf(text, sizeof text, "empty socket");
      break;
  }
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
};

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

// Whether the chip (and the file a read wrote) hold what a success claims.
bool ClaimHolds(TCampaign& c, TOp op, const TCase& k) {
  const auto& mem = k.chip->Memory();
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
  std::mt19937_64 rng(0x5EED);
  TCase k;
  if (!PrepareCase(c, f, op, rng, k)) {
    why = "no virtual chip or no scratch file";
    return false;
  }
  if (op == TOp::Blank && !f.pic) std::fill(k.chip->Memory().begin(), k.chip->Memory().end(), 0xFF);
  if (op == TOp::Blank && f.pic) k.chip = sim::MakeVirtualChip(f.device);  // erased
  auto watch = std::make_shared<TLineWatch>();
  const TRunResult r = c.Run(f, op, k.chip, nullptr, watch);
  const bool expectOk = op != TOp::Blank || ClaimHolds(c, op, k);
  if ((r.code == 0) != expectOk || (r.code == 0 && !ClaimHolds(c, op, k))) {
    why = "the run without a fault ended " + std::to_string(r.code) + ": " + r.err;
    return false;
  }
  p.start = watch->Start();
  p.end = std::max(watch->End(), p.start + 1);
  p.clock = watch->Busiest(true, TLine::Power);
  p.dataOut = watch->Busiest(true, p.clock);
  p.dataIn = watch->Busiest(false);
  p.phase = watch->Phase(p.clock);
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
        const TRunResult r =
            campaign.Run(f, op, chip, [&](sim::TBench& b) { fault = PlaceFault(rng, p, b); });
        // Nothing an operation claims holds for an empty socket.
        const bool plugged = fault.kind != TKind::Empty;
        TOutcome out;
        if (op == TOp::Blank && r.code == 1 && plugged && !ClaimHolds(campaign, op, k)) {
          out = TOutcome::Correct;  // "not blank" on a chip that is not
        } else if (r.code == 0) {
          if (plugged && ClaimHolds(campaign, op, k))
            out = TOutcome::Correct;
          else if (op != TOp::Program && !(fault.kind == TKind::Empty && f.readSeesMissingChip))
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
