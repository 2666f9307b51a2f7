#include "analyser/bench_source.h"

#include <cctype>
#include <cstdlib>

#include "analyser/vcd_file.h"
#include "sim/bench.h"

namespace analyser {

namespace {

std::vector<std::string> Split(const std::string& s, char sep, size_t maxParts) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() + 1 < maxParts) {
    const size_t at = s.find(sep, from);
    if (at == std::string::npos) break;
    parts.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(s.substr(from));
  return parts;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.empty() || text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
      return false;
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return true;
}

bool ParseNumber(const std::string& text, double& v) {
  if (text.empty()) return false;
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

constexpr size_t kMaxBusBytes = 256;

bool Build(const std::string& text, uint64_t startAt, TBenchSource& s, std::string& reason,
           bool build) {
  const auto parts = Split(text, ':', 2);
  const std::string kind = parts[0];
  const std::string arg = parts.size() > 1 ? parts[1] : "";
  if (kind == "i2c") {
    std::vector<uint8_t> bytes;
    if (!ParseHexBytes(arg.empty() ? "48656C6C6F" : arg, bytes) || bytes.size() > kMaxBusBytes) {
      reason = "i2c:HEX takes 1 to 256 bytes as pairs of hex digits";
      return false;
    }
    if (!build) return true;
    sim::TI2CTraffic t(10000, startAt);
    // A 24C02 takes at most one 8-byte page per write.
    for (size_t at = 0; at < bytes.size(); at += 8)
      t.PageWrite(static_cast<uint8_t>(at),
                  std::vector<uint8_t>(
                      bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 8, bytes.size()))));
    t.RandomRead(0, static_cast<int>(bytes.size()));
    s.Device = t.Source();
    s.EndTime = t.EndTime();
    s.Items = t.Items();
    s.DecodeDevice = "24C02";
    return true;
  }
  if (kind == "microwire") {
    std::vector<uint8_t> bytes;
    if (!ParseHexBytes(arg.empty() ? "1234ABCD" : arg, bytes) || bytes.size() % 2 ||
        bytes.size() > 128) {
      reason = "microwire:HEX takes 1 to 64 words of four hex digits";
      return false;
    }
    if (!build) return true;
    sim::TMicrowireTraffic t(6, 16, 10000, startAt);
    t.Ewen();
    const size_t words = bytes.size() / 2;
    for (size_t i = 0; i < words; ++i)
      t.Write(static_cast<uint32_t>(i), uint32_t{bytes[2 * i]} << 8 | bytes[2 * i + 1]);
    for (size_t i = 0; i < words; ++i) t.Read(static_cast<uint32_t>(i));
    t.Ewds();
    s.Device = t.Source();
    s.EndTime = t.EndTime();
    s.Items = t.Items();
    s.DecodeDevice = "93C46 x16";
    return true;
  }
  if (kind == "clock") {
    const auto f = Split(arg, ':', 4);
    double hz = 0, duty = 50, periods = 1000;
    int input = 1;
    bool ok = ParseNumber(f[0], hz) && hz > 0 && hz <= 100e6;
    if (ok && f.size() > 1) ok = ParseNumber(f[1], duty) && duty > 0 && duty < 100;
    if (ok && f.size() > 2) ok = ParseNumber(f[2], periods) && periods >= 1 && periods <= 1e7;
    if (ok && f.size() > 3) {
      ok = f[3].size() == 3 && (f[3][0] == 'I' || f[3][0] == 'i') &&
           (f[3][1] == 'n' || f[3][1] == 'N') && f[3][2] >= '1' && f[3][2] <= '4';
      if (ok) input = f[3][2] - '0';
    }
    if (!ok) {
      reason =
          "clock:HZ[:DUTY[:PERIODS[:INn]]] needs 0 < HZ <= 100000000, 0 < DUTY < 100, "
          "1 <= PERIODS <= 10000000, INn one of In1..In4";
      return false;
    }
    if (!build) return true;
    s.Device = sim::MakeClockSource(sim::InLine(input), hz, duty, static_cast<uint64_t>(periods),
                                    startAt, s.EndTime);
    return true;
  }
  if (kind == "vcd") {
    if (arg.empty()) {
      reason = "vcd:FILE needs a file name";
      return false;
    }
    if (!build) return true;
    TTrace trace;
    hexedit::TFileError error;
    if (!LoadVcdFile(arg, trace, {}, &error)) {
      reason = error.Message();
      return false;
    }
    std::vector<sim::TLevelStep> steps;
    steps.reserve(static_cast<size_t>(trace.Count));
    for (int32_t k = 0; k + 1 < trace.Count; ++k)
      steps.push_back({trace.TimeOfSample(trace.Times[k]) >= 0
                           ? static_cast<uint64_t>(trace.TimeOfSample(trace.Times[k]))
                           : 0,
                       trace.Data[k + 1]});
    s.Device = sim::MakePlaybackSource(steps, startAt);
    s.EndTime = startAt + static_cast<uint64_t>(trace.Total());
    return true;
  }
  reason = "unknown source \"" + kind + "\" (i2c, microwire, clock or vcd)";
  return false;
}

}  // namespace

bool MakeBenchSource(const std::string& text, uint64_t startAt, TBenchSource& source,
                     std::string& reason) {
  source = {};
  return Build(text, startAt, source, reason, true);
}

bool CheckBenchSourceText(const std::string& text, std::string& reason) {
  TBenchSource unused;
  return Build(text, 0, unused, reason, false);
}

bool StartBenchSource(sim::TBench& bench, const std::string& text, TBenchSource& source,
                      std::string& reason) {
  if (!MakeBenchSource(text, bench.Now() + 1'000'000, source, reason)) return false;
  bench.AddSource(source.Device);
  bench.PressStopAt(source.EndTime + 100'000);
  return true;
}

}  // namespace analyser
