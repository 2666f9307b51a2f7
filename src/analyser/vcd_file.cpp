#include "analyser/vcd_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>
#include <unordered_map>

#include "analyser/ltf_file.h"

namespace analyser {

namespace {

constexpr uint64_t kFsPerNs = 1'000'000;

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && EqualNoCase(s.substr(s.size() - tail.size()), tail);
}

// A table: the tokenizer asks this of every character of a dump of many megabytes.
constexpr std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\n', '\t', '\r', '\f', '\v'}) t[c] = true;
  return t;
}();
bool IsBlank(char c) { return kBlank[static_cast<unsigned char>(c)]; }

// Whitespace-separated tokens with the line each starts on.
class TTokens {
 public:
  explicit TTokens(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  bool Next(std::string_view& token) {
    while (p_ < end_ && IsBlank(*p_)) {
      if (*p_ == '\n') ++line_;
      ++p_;
    }
    if (p_ >= end_) return false;
    const char* start = p_;
    while (p_ < end_ && !IsBlank(*p_)) ++p_;
    token = std::string_view(start, static_cast<size_t>(p_ - start));
    return true;
  }
  int Line() const { return line_; }
  const char* Pos() const { return p_; }
  // Moves on to `p` (not before the current position), keeping the line count.
  void SetPos(const char* p) {
    line_ += static_cast<int>(std::count(p_, p, '\n'));
    p_ = p;
  }

 private:
  const char* p_;
  const char* end_;
  int line_ = 1;
};

bool ParseU64(std::string_view s, uint64_t& v) {
  if (s.empty() || s.size() > 19) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// "1", "10" or "100" followed by s, ms, us, ns, ps or fs, in femtoseconds.
bool ParseTimescale(const std::string& text, uint64_t& fs) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  uint64_t mult = 0;
  if (!ParseU64(std::string_view(text).substr(0, digits), mult) ||
      (mult != 1 && mult != 10 && mult != 100))
    return false;
  const std::string_view unit = std::string_view(text).substr(digits);
  static constexpr std::pair<const char*, uint64_t> kUnits[] = {{"s", 1'000'000'000'000'000},
                                                                {"ms", 1'000'000'000'000},
                                                                {"us", 1'000'000'000},
                                                                {"ns", 1'000'000},
                                                                {"ps", 1'000},
                                                                {"fs", 1}};
  for (const auto& [name, scale] : kUnits)
    if (unit == name) {
      fs = mult * scale;
      return true;
    }
  return false;
}

struct TSignal {
  std::string name;  // scope path and reference, dot-separated
  std::string ref;   // reference alone
};

// The stamps of a dump's changes: 32 bits each while they fit, which nearly every dump
// does, so the list is half the size and becomes the trace's Times in place.
class TStamps {
 public:
  void Reserve(size_t n) { narrow_.reserve(n); }
  size_t Size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
  void Push(uint64_t t) {
    if (wide_.empty() && t <= UINT32_MAX) {
      narrow_.push_back(static_cast<uint32_t>(t));
      return;
    }
    if (wide_.empty()) {
      wide_.assign(narrow_.begin(), narrow_.end());
      narrow_ = {};
    }
    wide_.push_back(t);
  }
  template <class F>
  void ForEach(F f) const {
    if (wide_.empty())
      for (const uint32_t t : narrow_) f(uint64_t{t});
    else
      for (const uint64_t t : wide_) f(t);
  }
  // The sample index of every stamp and of `last`: index(t) for each, moved on where two
  // would land on the same sample. Every index must fit 32 bits.
  template <class F>
  std::vector<uint32_t> ToTimes(F index, uint64_t last) {
    const size_t count = Size();
    std::vector<uint32_t> times = std::move(narrow_);
    times.reserve(count + 1);
    uint64_t next = 0;  // the least index the next entry may take
    auto at = [&](uint64_t stamp) {
      const uint64_t idx = std::max(index(stamp), next);
      next = idx + 1;
      return static_cast<uint32_t>(idx);
    };
    if (wide_.empty()) {
      for (uint32_t& t : times) t = at(t);
    } else {
      times.clear();
      for (const uint64_t t : wide_) times.push_back(at(t));
    }
    times.push_back(at(last));
    return times;
  }

 private:
  std::vector<uint32_t> narrow_;
  std::vector<uint64_t> wide_;
};

std::string SignalLabel(const std::string& label, int input) {
  std::string s = label.empty() ? "In" + std::to_string(input + 1) : label;
  for (char& c : s)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  return s;
}

// A regular file mapped into memory whole, read-only: a dump of many megabytes is parsed
// where it lies, with no copy and no buffer to clear first. Anything else (a pipe, an
// empty or oversized file, an error) leaves it unmapped, and the caller reads the file
// the ordinary way, which also words the errors.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= kMaxVcdBytes) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                     MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = p;
        size_ = static_cast<size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~TMappedFile() {
    if (data_) munmap(data_, size_);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  bool Mapped() const { return data_ != nullptr; }
  std::string_view Text() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

bool ParseChannelMap(std::string_view text, TChannelMap& map, std::string& error) {
  map.clear();
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const size_t eq = item.find('=');
    const std::string_view input = eq == std::string_view::npos ? "" : item.substr(eq + 1);
    int n = 0;
    if (input.size() == 3 && EqualNoCase(input.substr(0, 2), "in") && input[2] >= '1' &&
        input[2] <= '4')
      n = input[2] - '0';
    if (eq == 0 || n == 0) {
      error = "channel \"" + std::string(item) + "\" is not NAME=In1..In4";
      return false;
    }
    for (const auto& m : map)
      if (m.second == n) {
        error = "In" + std::to_string(n) + " is given twice";
        return false;
      }
    map.emplace_back(std::string(item.substr(0, eq)), n);
  }
  return true;
}

bool DecodeVcd(std::string_view text, TTrace& trace, const TChannelMap& channels,
               hexedit::TFileError& error) {
  TTokens tokens(text);
  std::string_view tok;
  auto fail = [&](const std::string& cause) {
    error.Line = tokens.Line();
    error.Cause = cause;
    return false;
  };
  // Everything up to "$end"; false when the file ends first.
  auto skipToEnd = [&](std::string* collect) {
    while (tokens.Next(tok)) {
      if (tok == "$end") return true;
      if (collect) *collect += tok;
    }
    return false;
  };

  // ---- declarations ----
  uint64_t timescaleFs = 0;
  std::vector<std::string> scope;
  std::vector<TSignal> signals;  // 1-bit signals in declaration order
  std::vector<std::string> ids;  // their identifier codes
  bool definitionsDone = false;
  while (!definitionsDone && tokens.Next(tok)) {
    if (tok == "$timescale") {
      std::string ts;
      if (!skipToEnd(&ts)) return fail("$timescale without $end");
      if (!ParseTimescale(ts, timescaleFs))
        return fail("time scale \"" + ts + "\" is not 1, 10 or 100 s/ms/us/ns/ps/fs");
    } else if (tok == "$scope") {
      std::string_view type, name;
      if (!tokens.Next(type) || !tokens.Next(name)) return fail("$scope without a name");
      scope.emplace_back(name);
      if (!skipToEnd(nullptr)) return fail("$scope without $end");
    } else if (tok == "$upscope") {
      if (!scope.empty()) scope.pop_back();
      if (!skipToEnd(nullptr)) return fail("$upscope without $end");
    } else if (tok == "$var") {
      std::string_view type, size, id, ref;
      if (!tokens.Next(type) || !tokens.Next(size) || !tokens.Next(id) || !tokens.Next(ref))
        return fail("$var is incomplete");
      if (!skipToEnd(nullptr)) return fail("$var without $end");
      if (size != "1") continue;
      TSignal s;
      s.ref = std::string(ref);
      for (const auto& part : scope) s.name += part + ".";
      s.name += s.ref;
      signals.push_back(std::move(s));
      ids.emplace_back(id);
    } else if (tok == "$enddefinitions") {
      if (!skipToEnd(nullptr)) return fail("$enddefinitions without $end");
      definitionsDone = true;
    } else if (!tok.empty() && tok[0] == '$') {
      if (!skipToEnd(nullptr)) return fail(std::string(tok) + " without $end");
    } else {
      return fail("\"" + std::string(tok.substr(0, 20)) + "\" before $enddefinitions");
    }
  }
  if (!definitionsDone) return fail("no $enddefinitions: not a value change dump");
  if (timescaleFs == 0) timescaleFs = kFsPerNs;  // the format's default is 1 ns

  // ---- which signal feeds which input ----
  std::unordered_map<std::string_view, int> inputOf;  // identifier -> 0..3
  std::string labels[4];
  if (channels.empty()) {
    for (size_t k = 0, n = 0; k < signals.size() && n < 4; ++k) {
      if (inputOf.count(ids[k])) continue;  // the same identifier declared twice
      inputOf[ids[k]] = static_cast<int>(n);
      labels[n++] = signals[k].ref;
    }
    if (inputOf.empty()) return fail("no 1-bit signal to read");
  } else {
    for (const auto& [name, input] : channels) {
      size_t k = 0;
      while (k < signals.size() && !EqualNoCase(signals[k].name, name) &&
             !EqualNoCase(signals[k].ref, name))
        ++k;
      if (k == signals.size()) return fail("no 1-bit signal named \"" + name + "\"");
      inputOf[ids[k]] = input - 1;
      labels[input - 1] = signals[k].ref;
    }
  }

  // ---- value changes: one (time, level) per time stamp that changes a level ----
  // The stamps of the changes, and the level before each change and after the last one
  // (the trace's Data as it will stand).
  TStamps stamps;
  std::vector<uint8_t> levels{0};
  // A change takes at least a stamp and a value line (six characters): room for that
  // many up front, so a long dump is not copied as the lists grow (the pages reserved
  // and never written cost nothing).
  const size_t expected =
      std::min<size_t>(text.size() / 6 + 1, static_cast<size_t>(kMaxTraceEntries));
  stamps.Reserve(expected);
  levels.reserve(expected + 1);
  uint8_t cur = 0;
  uint64_t now = 0;
  bool anyStamp = false;
  // Most dumps name their signals with one character: those are looked up in a table.
  std::array<int8_t, 256> oneChar;
  oneChar.fill(-1);
  bool longIds = false;
  for (const auto& [id, input] : inputOf) {
    if (id.size() == 1)
      oneChar[static_cast<unsigned char>(id[0])] = static_cast<int8_t>(input);
    else
      longIds = true;
  }
  auto setInput = [&](int input, char value) {
    if (input < 0) return;
    const auto bit = static_cast<uint8_t>(0x80 >> input);
    cur = (value == '1') ? static_cast<uint8_t>(cur | bit) : static_cast<uint8_t>(cur & ~bit);
  };
  auto set = [&](std::string_view id, char value) {
    int input = -1;
    if (id.size() == 1) {
      input = oneChar[static_cast<unsigned char>(id[0])];
    } else if (longIds) {
      const auto it = inputOf.find(id);
      if (it != inputOf.end()) input = it->second;
    }
    setInput(input, value);
  };
  // The value section is most of a dump's bytes and nearly all of it is "#stamp" and
  // "<value><id>" words: those are read here in one pass without the tokenizer, which
  // takes over for anything else. Lines are counted only when an error needs one.
  const char* p = tokens.Pos();
  const char* const end = text.data() + text.size();
  auto wordAt = [&](const char* at) {
    const char* e = at;
    while (e < end && !IsBlank(*e)) ++e;
    return std::string_view(at, static_cast<size_t>(e - at));
  };
  auto failAt = [&](const char* at, const std::string& cause) {
    tokens.SetPos(at);
    return fail(cause);
  };
  auto commit = [&](const char* at) -> bool {
    if (cur == levels.back()) return true;
    if (stamps.Size() >= static_cast<size_t>(kMaxTraceEntries) - 1)
      return failAt(at, "more level changes than an analyser page holds");
    stamps.Push(now);
    levels.push_back(cur);
    return true;
  };
  while (true) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    const char c = *p;
    if (c == '#') {
      const char* q = p + 1;
      uint64_t t = 0;
      // At most 19 digits: they cannot overflow 64 bits.
      const char* const last = end - q > 19 ? q + 19 : end;
      while (q < last && static_cast<unsigned>(*q - '0') < 10) {
        t = t * 10 + static_cast<uint64_t>(*q - '0');
        ++q;
      }
      if (q == p + 1 || (q < end && !IsBlank(*q)))
        return failAt(
            p, "time stamp \"" + std::string(wordAt(p).substr(0, 24)) + "\" is not a number");
      if (anyStamp && t < now) return failAt(p, "time goes backwards");
      if (!commit(p)) return false;
      now = t;
      anyStamp = true;
      p = q;
    } else if (c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z') {
      if (p + 1 < end && !IsBlank(p[1]) && (p + 2 == end || IsBlank(p[2]))) {
        setInput(oneChar[static_cast<unsigned char>(p[1])], c);  // a one-character identifier
        p += 2;
      } else {
        const std::string_view word = wordAt(p);
        if (word.size() < 2) return failAt(p, "value change without an identifier");
        set(word.substr(1), c);
        p += word.size();
      }
    } else {
      tokens.SetPos(p);
      tokens.Next(tok);
      if (c == 'b' || c == 'B') {
        std::string_view id;
        if (!tokens.Next(id)) return fail("vector value without an identifier");
        set(id, tok.size() > 1 ? tok.back() : '0');
      } else if (c == 'r' || c == 'R') {
        std::string_view id;
        if (!tokens.Next(id)) return fail("real value without an identifier");
      } else if (tok == "$comment") {
        if (!skipToEnd(nullptr)) return fail("$comment without $end");
      } else if (tok == "$dumpvars" || tok == "$dumpall" || tok == "$dumpon" || tok == "$dumpoff" ||
                 tok == "$end") {
        // Value blocks: their values are read like any other.
      } else {
        return fail("\"" + std::string(tok.substr(0, 20)) + "\" is not a value change");
      }
      p = tokens.Pos();
    }
  }
  if (!commit(end)) return false;
  const uint64_t endStamp = now;

  // ---- the sample period ----
  // A scale of 1 ns or finer says little about the sampling (our own export of a period
  // that is no power of ten uses 1 ns): there the stamps' common divisor is the period.
  uint64_t g = 0;
  if (timescaleFs <= kFsPerNs) {
    stamps.ForEach([&g](uint64_t stamp) {
      if (g != 1) g = std::gcd(g, stamp);  // once 1, it stays 1
    });
    g = std::gcd(g, endStamp);
  }
  if (g == 0) g = 1;
  const TUInt128 stepFs = static_cast<TUInt128>(timescaleFs) * g;
  TUInt128 period = stepFs >= kFsPerNs ? stepFs / kFsPerNs : 1;
  // A period must fit 32 bits. A longer step (a coarse time scale, or a few stamps all
  // seconds apart, as our own export of a short trace with a long period gives) is cut
  // into equal parts: the fewest that fit, so every stamp still falls on a sample.
  if (period > UINT32_MAX) {
    const TUInt128 fewest = (period + UINT32_MAX - 1) / UINT32_MAX;
    TUInt128 parts = fewest;
    while (period % parts != 0 && parts < fewest + (1u << 20)) ++parts;
    // None near enough: the rule below picks a period, and stamps round to the nearest.
    period = period % parts == 0 ? period / parts : 1;
  }
  const TUInt128 endNs = static_cast<TUInt128>(endStamp) * timescaleFs / kFsPerNs;
  // Every time in the analyser is a signed 64-bit count of nanoseconds.
  if (endNs > static_cast<TUInt128>(INT64_MAX) / 2)
    return failAt(end, "the dump is longer than the analyser's time range");
  // Room for the end index plus one sample per change that may be moved on.
  const TUInt128 room = UINT32_MAX - 1 - stamps.Size();
  if (endNs / period > room) period = (endNs + room - 1) / room;
  if (period > UINT32_MAX) return failAt(end, "the trace is too long for 32-bit sample indexes");
  const TUInt128 periodFs = period * kFsPerNs;
  // Usually the period is a whole number of time-scale units: 64-bit arithmetic then.
  const uint64_t unitsPerSample =
      periodFs % timescaleFs == 0 ? static_cast<uint64_t>(periodFs / timescaleFs) : 0;
  auto index = [&](uint64_t stamp) {
    if (unitsPerSample == 1) return stamp;
    if (unitsPerSample)
      return stamp / unitsPerSample + (stamp % unitsPerSample * 2 >= unitsPerSample);
    const TUInt128 fs = static_cast<TUInt128>(stamp) * timescaleFs;
    return static_cast<uint64_t>((fs + periodFs / 2) / periodFs);
  };

  // ---- the run-length form ----
  TTrace t;
  t.Header.Period = static_cast<uint32_t>(period);
  t.Header.Input1Name = labels[0].substr(0, TAnalyserHeader::kInputNameChars);
  t.Header.Input2Name = labels[1].substr(0, TAnalyserHeader::kInputNameChars);
  t.Header.Input3Name = labels[2].substr(0, TAnalyserHeader::kInputNameChars);
  t.Header.Input4Name = labels[3].substr(0, TAnalyserHeader::kInputNameChars);
  // Stamps that land on the same sample move on by one, so no change is lost.
  t.Times = stamps.ToTimes(index, endStamp);
  t.Data = std::move(levels);
  t.Count = static_cast<int32_t>(t.Times.size());
  trace = std::move(t);
  return true;
}

std::string EncodeVcd(const TTrace& trace) {
  const uint32_t period = trace.Header.Period;
  // The period as the time scale when the format can say it: a power of ten of ns.
  uint64_t scale = 1;
  bool exact = false;
  for (uint64_t p = 1; p <= 1'000'000'000; p *= 10)
    if (p == period) exact = true;
  std::string timescale = "1 ns";
  if (exact) {
    static constexpr const char* kUnits[] = {"ns", "us", "ms", "s"};
    int u = 0;
    uint64_t m = period;
    while (m >= 1000) {
      m /= 1000;
      ++u;
    }
    timescale = std::to_string(m) + " " + kUnits[u];
  } else {
    scale = period;
  }
  auto stamp = [&](uint32_t index) { return std::to_string(uint64_t{index} * scale); };
  static constexpr const char* kIds[4] = {"!", "\"", "%", "&"};
  const std::string* labels[4] = {&trace.Header.Input1Name, &trace.Header.Input2Name,
                                  &trace.Header.Input3Name, &trace.Header.Input4Name};
  std::string out;
  out += "$version Varnix 2.2 $end\n";
  if (!trace.Header.Description.empty())
    out += "$comment " + SignalLabel(trace.Header.Description, 0) + " $end\n";
  out += "$timescale " + timescale + " $end\n";
  out += "$scope module varnix $end\n";
  for (int r = 0; r < 4; ++r)
    out += std::string("$var wire 1 ") + kIds[r] + " " + SignalLabel(*labels[r], r) + " $end\n";
  out += "$upscope $end\n$enddefinitions $end\n";
  const size_t count = static_cast<size_t>(std::max(trace.Count, 0));
  uint8_t cur = count ? trace.Data[0] : 0;
  size_t k = 0;
  while (k + 1 < count && trace.Times[k] == 0) cur = trace.Data[++k];  // the empty first run
  out += "#0\n$dumpvars\n";
  for (int r = 0; r < 4; ++r) out += std::string(cur & (0x80 >> r) ? "1" : "0") + kIds[r] + "\n";
  out += "$end\n";
  uint32_t last = 0;
  for (; k + 1 < count; ++k) {
    const uint8_t next = trace.Data[k + 1];
    if (next == cur) continue;
    out += "#" + stamp(trace.Times[k]) + "\n";
    for (int r = 0; r < 4; ++r)
      if ((next ^ cur) & (0x80 >> r))
        out += std::string(next & (0x80 >> r) ? "1" : "0") + kIds[r] + "\n";
    cur = next;
    last = trace.Times[k];
  }
  if (count && trace.Times[count - 1] > last) out += "#" + stamp(trace.Times[count - 1]) + "\n";
  return out;
}

bool LoadVcdFile(const std::string& name, TTrace& trace, const TChannelMap& channels,
                 hexedit::TFileError* error) {
  hexedit::TFileError local;
  hexedit::TFileError& e = error ? *error : local;
  e = {};
  e.FileName = name;
  if (const TMappedFile mapped(name); mapped.Mapped())
    return DecodeVcd(mapped.Text(), trace, channels, e);
  hexedit::TFileSource source;
  if (!source.Open(name, e)) return false;
  std::vector<uint8_t> bytes;
  if (!hexedit::ReadAll(source, bytes, kMaxVcdBytes, e)) return false;
  return DecodeVcd(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   trace, channels, e);
}

bool SaveVcdFile(const std::string& name, const TTrace& trace, hexedit::TFileError* error) {
  hexedit::TFileError local;
  hexedit::TFileError& e = error ? *error : local;
  e = {};
  e.FileName = name;
  const std::string text = EncodeVcd(trace);
  hexedit::TAtomicFileWriter writer;
  if (!writer.Open(name, e)) return false;
  if (!writer.Write(text.data(), text.size())) {
    writer.Commit(e);
    return false;
  }
  return writer.Commit(e);
}

bool IsVcdName(std::string_view name) { return EndsWithNoCase(name, ".vcd"); }

bool LoadTraceFile(const std::string& name, TTrace& trace, const TChannelMap& channels,
                   hexedit::TFileError* error) {
  if (IsVcdName(name)) return LoadVcdFile(name, trace, channels, error);
  return LoadLtfFile(name, trace, error);
}

bool SaveTraceFile(const std::string& name, const TTrace& trace, hexedit::TFileError* error) {
  if (IsVcdName(name)) return SaveVcdFile(name, trace, error);
  return SaveLtfFile(name, trace, error);
}

}  // namespace analyser
