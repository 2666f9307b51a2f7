#include "sim/master_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "sim/bench.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/microwire_eeprom.h"
#include "sim/masters/i2c_master.h"
#include "sim/masters/microwire_host.h"

namespace sim {

namespace {

constexpr uint64_t kDefaultPeriodNs = 100000;
constexpr uint64_t kLongestWaitNs = 60000000000ull;  // a minute of bus time per line
constexpr uint64_t kLongestPeriodNs = 1000000000ull;
constexpr uint64_t kShortestPeriodNs = 1000;  // the bench's emulators poll at 1 µs a read
constexpr int kLongestRead = 65536;
// Bytes (or words) a whole file moves at most: its script is built up front, a few steps
// per bit, so this bounds the memory a master takes.
constexpr size_t kMostBytes = 65536;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Hex(const std::string& w, uint32_t limit, uint32_t& out) {
  if (w.empty() || w.size() > 8) return false;
  uint32_t v = 0;
  for (const char c : w) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 +
        static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  if (v > limit) return false;
  out = v;
  return true;
}

bool Count(const std::string& w, int& out) {
  if (w.empty() || w.size() > 6) return false;
  int v = 0;
  for (const char c : w) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > kLongestRead) return false;
  out = v;
  return true;
}

// "5ms", "100us", "250ns", "2s" (a number and a unit).
bool Duration(const std::string& w, uint64_t& ns) {
  size_t i = 0;
  uint64_t v = 0;
  while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i])) && i < 12)
    v = v * 10 + static_cast<uint64_t>(w[i++] - '0');
  if (i == 0) return false;
  const std::string unit = Lower(w.substr(i));
  uint64_t scale = 0;
  if (unit == "ns") scale = 1;
  if (unit == "us") scale = 1000;
  if (unit == "ms") scale = 1000000;
  if (unit == "s") scale = 1000000000;
  if (!scale || v > kLongestWaitNs / scale) return false;
  ns = v * scale;
  return true;
}

enum class TBus { I2C, Microwire };

// One master being built; each verb appends its transaction.
class TBuilder {
 public:
  TBuilder(TBus bus, int addrBits, int width, uint64_t startAt)
      : bus_(bus), addrBits_(addrBits), width_(width), t_(startAt) {}

  bool Take(const std::vector<std::string>& w, std::string& why) {
    const std::string verb = Lower(w[0]);
    if (verb == "wait") {
      uint64_t ns = 0;
      if (w.size() != 2 || !Duration(w[1], ns)) return Fail(why, "wait takes a time: wait 5ms");
      ops_.push_back({TOp::Wait, {}, ns});
      return true;
    }
    if (verb == "period") {
      uint64_t ns = 0;
      if (w.size() != 2 || !Duration(w[1], ns) || ns < kShortestPeriodNs || ns > kLongestPeriodNs)
        return Fail(why, "period takes a clock period from 1us to 1s: period 100us");
      if (!ops_.empty()) return Fail(why, "period goes before the first transaction");
      period_ = ns;
      return true;
    }
    return bus_ == TBus::I2C ? TakeI2C(verb, w, why) : TakeMicrowire(verb, w, why);
  }

  size_t Steps() const { return ops_.size(); }
  // Counts what the last line moves against the file's bound (`before`: Steps() before
  // the line).
  bool WithinBound(size_t before, std::string& why) {
    if (ops_.size() == before) return true;
    const TStep& s = ops_.back();
    moved_ += s.op == TOp::Write ? s.v.size() : static_cast<size_t>(std::max(s.count, 1));
    if (moved_ <= kMostBytes) return true;
    why = "the master moves more than " + std::to_string(kMostBytes) + " bytes in all";
    return false;
  }

  std::shared_ptr<TScriptedSource> Build() const {
    if (bus_ == TBus::I2C) {
      auto m = std::make_shared<TI2CMaster>(period_, t_);
      for (const auto& op : ops_) PlayI2C(*m, op);
      return m;
    }
    auto m = std::make_shared<TMicrowireHost>(addrBits_, width_, period_, t_);
    for (const auto& op : ops_) PlayMicrowire(*m, op);
    return m;
  }

 private:
  enum class TOp { Wait, Write, RandomRead, CurrentRead, Ewen, Ewds, Eral, Erase, Wral, Read };
  struct TStep {
    TOp op;
    std::vector<uint32_t> v;
    uint64_t ns;
    int count = 0;
  };

  static bool Fail(std::string& why, const std::string& what) {
    why = what;
    return false;
  }

  bool TakeI2C(const std::string& verb, const std::vector<std::string>& w, std::string& why) {
    if (verb == "write") {
      TStep s{TOp::Write, {}, 0};
      for (size_t i = 1; i < w.size(); ++i) {
        uint32_t b = 0;
        if (!Hex(w[i], 0xFF, b)) return Fail(why, "\"" + w[i] + "\" is not a hexadecimal byte");
        s.v.push_back(b);
      }
      if (s.v.size() < 2)
        return Fail(why, "write takes a control byte and an address: write A0 00 DE");
      ops_.push_back(std::move(s));
      return true;
    }
    if (verb == "read") {
      TStep s{TOp::RandomRead, {}, 0};
      if (w.size() == 4) {
        uint32_t c = 0, a = 0;
        if (!Hex(w[1], 0xFF, c) || !Hex(w[2], 0xFF, a) || !Count(w[3], s.count))
          return Fail(why, "read takes a control byte, an address and a count: read A0 00 2");
        s.v = {c, a};
      } else if (w.size() == 3) {
        uint32_t c = 0;
        if (!Hex(w[1], 0xFF, c) || !Count(w[2], s.count))
          return Fail(why, "read takes a control byte and a count: read A1 2");
        s.op = TOp::CurrentRead;
        s.v = {c};
      } else {
        return Fail(why, "read takes a control byte, [an address,] a count: read A0 00 2");
      }
      ops_.push_back(std::move(s));
      return true;
    }
    return Fail(why, "\"" + w[0] + "\" is not an I2C transaction (write, read, wait, period)");
  }

  bool TakeMicrowire(const std::string& verb, const std::vector<std::string>& w, std::string& why) {
    const uint32_t addrMax = (1u << addrBits_) - 1;
    const uint32_t dataMax = width_ == 16 ? 0xFFFF : 0xFF;
    TStep s{TOp::Wait, {}, 0};
    auto operands = [&](size_t n) { return w.size() == n + 1; };
    if (verb == "ewen" && operands(0)) {
      s.op = TOp::Ewen;
    } else if (verb == "ewds" && operands(0)) {
      s.op = TOp::Ewds;
    } else if (verb == "eral" && operands(0)) {
      s.op = TOp::Eral;
    } else if (verb == "erase" && operands(1)) {
      uint32_t a = 0;
      if (!Hex(w[1], addrMax, a))
        return Fail(why, "\"" + w[1] + "\" is not an address of this part");
      s.op = TOp::Erase;
      s.v = {a};
    } else if (verb == "wral" && operands(1)) {
      uint32_t d = 0;
      if (!Hex(w[1], dataMax, d))
        return Fail(why, "\"" + w[1] + "\" is not a data word of this part");
      s.op = TOp::Wral;
      s.v = {d};
    } else if (verb == "write" && operands(2)) {
      uint32_t a = 0, d = 0;
      if (!Hex(w[1], addrMax, a))
        return Fail(why, "\"" + w[1] + "\" is not an address of this part");
      if (!Hex(w[2], dataMax, d))
        return Fail(why, "\"" + w[2] + "\" is not a data word of this part");
      s.op = TOp::Write;
      s.v = {a, d};
    } else if (verb == "read" && (operands(1) || operands(2))) {
      uint32_t a = 0;
      if (!Hex(w[1], addrMax, a))
        return Fail(why, "\"" + w[1] + "\" is not an address of this part");
      s.count = 1;
      if (operands(2) && !Count(w[2], s.count)) return Fail(why, "\"" + w[2] + "\" is not a count");
      s.op = TOp::Read;
      s.v = {a};
    } else {
      return Fail(why, "\"" + w[0] +
                           "\" is not a Microwire instruction with its operands (read, write, "
                           "erase, ewen, ewds, eral, wral, wait, period)");
    }
    ops_.push_back(std::move(s));
    return true;
  }

  static void PlayI2C(TI2CMaster& m, const TStep& s) {
    switch (s.op) {
      case TOp::Wait:
        m.Idle(s.ns);
        break;
      case TOp::Write:
        m.Start();
        for (const uint32_t b : s.v) m.Send(static_cast<uint8_t>(b));
        m.Stop();
        break;
      case TOp::RandomRead:
        m.RandomRead(static_cast<uint8_t>(s.v[0]), static_cast<uint8_t>(s.v[1]), s.count);
        break;
      case TOp::CurrentRead:
        m.CurrentRead(static_cast<uint8_t>(s.v[0]), s.count);
        break;
      default:
        break;
    }
  }

  static void PlayMicrowire(TMicrowireHost& m, const TStep& s) {
    switch (s.op) {
      case TOp::Wait:
        m.Idle(s.ns);
        break;
      case TOp::Ewen:
        m.Ewen();
        break;
      case TOp::Ewds:
        m.Ewds();
        break;
      case TOp::Eral:
        m.Eral();
        break;
      case TOp::Erase:
        m.Erase(s.v[0]);
        break;
      case TOp::Wral:
        m.Wral(s.v[0]);
        break;
      case TOp::Write:
        m.Write(s.v[0], s.v[1]);
        break;
      case TOp::Read:
        m.Read(s.v[0], s.count);
        break;
      default:
        break;
    }
  }

  TBus bus_;
  int addrBits_;
  int width_;
  uint64_t t_;
  uint64_t period_ = kDefaultPeriodNs;
  std::vector<TStep> ops_;
  size_t moved_ = 0;
};

}  // namespace

std::shared_ptr<TScriptedSource> MakeMaster(const std::string& text, const std::string& device,
                                            uint64_t startAt, std::string& reason) {
  std::unique_ptr<TBuilder> builder;
  if (FindI2CParams(device)) {
    builder = std::make_unique<TBuilder>(TBus::I2C, 0, 8, startAt);
  } else if (const TMicrowireParams* p = FindMicrowireParams(device)) {
    const bool x16 = Lower(device).find("x16") != std::string::npos || !p->addrBits8;
    builder = std::make_unique<TBuilder>(TBus::Microwire, x16 ? p->addrBits16 : p->addrBits8,
                                         x16 ? 16 : 8, startAt);
  } else {
    reason =
        "a master file drives the bus of an I2C 24Cxx or a Microwire 93Cxx, not \"" + device + "\"";
    return nullptr;
  }
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    std::string why;
    const size_t before = builder->Steps();
    if (!builder->Take(w, why) || !builder->WithinBound(before, why)) {
      reason = "line " + std::to_string(number) + ": " + why;
      return nullptr;
    }
  }
  return builder->Build();
}

bool PlayMasterFile(TBench& bench, const std::string& file, const std::string& device,
                    std::string& reason) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    reason = "the master file \"" + file + "\" cannot be opened";
    return false;
  }
  std::string text(kMasterFileLimit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMasterFileLimit) {
    reason = "the master file \"" + file + "\" is larger than a master file can be (1 MB)";
    return false;
  }
  std::string why;
  auto master = MakeMaster(text, device, bench.Now() + kMasterLeadNs, why);
  if (!master) {
    reason = file + ": " + why;
    return false;
  }
  bench.ClearSources();
  bench.ReleaseStop();
  bench.AddSource(master);
  bench.PressStopAt(master->EndTime() + kMasterTailNs);
  return true;
}

bool PlayChosenMaster(TBench& bench, const std::string& device, std::string& reason) {
  if (bench.MasterFile().empty()) return true;
  return PlayMasterFile(bench, bench.MasterFile(), device, reason);
}

}  // namespace sim
