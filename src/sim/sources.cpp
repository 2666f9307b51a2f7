#include "sim/sources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace sim {

TLoopbackDevice::TLoopbackDevice()
    : links_{{TLine::Out1, TLine::In1},
             {TLine::Out2, TLine::In2},
             {TLine::Out3, TLine::In3},
             {TLine::Out4, TLine::In4},
             {TLine::RTS, TLine::CTS}} {}

void TLoopbackDevice::OnLines(uint64_t, uint32_t levels, uint32_t) { levels_ = levels; }

TDrive TLoopbackDevice::Drive(uint64_t) {
  TDrive d;
  for (const auto& [from, to] : links_) {
    if (levels_ & Bit(from))
      d.high |= Bit(to);
    else
      d.low |= Bit(to);
  }
  return d;
}

TWaveformSource& TWaveformSource::At(uint64_t t, TLine line, bool high) {
  if (!steps_.empty() && t < steps_.back().t) sorted_ = false;
  steps_.push_back({t, Bit(line), high});
  end_ = std::max(end_, t);
  return *this;
}

TWaveformSource& TWaveformSource::Square(TLine line, uint64_t start, uint64_t highNs,
                                         uint64_t lowNs, uint64_t count) {
  uint64_t t = start;
  for (uint64_t i = 0; i < count; ++i) {
    At(t, line, true);
    t += highNs;
    At(t, line, false);
    t += lowNs;
  }
  return *this;
}

TDrive TWaveformSource::Drive(uint64_t t) {
  if (!sorted_) {
    std::stable_sort(steps_.begin() + static_cast<std::ptrdiff_t>(cursor_), steps_.end(),
                     [](const TStep& a, const TStep& b) { return a.t < b.t; });
    sorted_ = true;
  }
  while (cursor_ < steps_.size() && steps_[cursor_].t <= t) {
    const TStep& s = steps_[cursor_++];
    if (s.high) {
      drive_.high |= s.line;
      drive_.low &= ~s.line;
    } else {
      drive_.low |= s.line;
      drive_.high &= ~s.line;
    }
  }
  return drive_;
}

}  // namespace sim

namespace sim {

TDrive TClockSource::Drive(uint64_t t) {
  TDrive d;
  if (t < start_) return d;
  ((t - start_) % period_ < high_ ? d.high : d.low) |= Bit(line_);
  return d;
}

namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A positive number followed by one of the units; the factor of the unit found.
bool NumberWithUnit(const std::string& text,
                    std::initializer_list<std::pair<const char*, double>> units, double& out) {
  for (const auto& [unit, factor] : units) {
    const std::string u = unit;
    if (text.size() <= u.size() || text.compare(text.size() - u.size(), u.size(), u) != 0) continue;
    const std::string number = text.substr(0, text.size() - u.size());
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    if (number.empty() || end != number.c_str() + number.size() || !(v >= 0) || v > 1e12)
      return false;
    out = v * factor;
    return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<TClockSource> ParseClockSource(const std::string& text, std::string& reason) {
  const std::string t = Lower(text);
  const auto bad = [&](const std::string& why) {
    reason =
        "\"" + text + "\" is not a clock source (" + why + "; e.g. clock:1kHz,duty=25%,line=In1)";
    return nullptr;
  };
  if (t.rfind("clock:", 0) != 0) return bad("it starts with clock:");
  double hz = 0, duty = 50;
  TLine line = TLine::In1;
  bool haveFreq = false;
  size_t pos = 6;
  while (pos <= t.size()) {
    const size_t comma = t.find(',', pos);
    const std::string item =
        t.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!haveFreq) {
      // The longest units first: "khz" also ends in "hz".
      if (!NumberWithUnit(item, {{"mhz", 1e6}, {"khz", 1e3}, {"hz", 1}}, hz) || hz <= 0 || hz > 1e8)
        return bad("the frequency is a number of Hz, kHz or MHz up to 100 MHz");
      haveFreq = true;
    } else if (item.rfind("duty=", 0) == 0) {
      if (!NumberWithUnit(item.substr(5), {{"%", 1}}, duty) || duty > 100)
        return bad("the duty cycle is 0..100%");
    } else if (item.rfind("line=", 0) == 0) {
      const auto l = LineByName(item.substr(5));
      if (!l || *l < TLine::In1 || *l > TLine::In4) return bad("the line is In1..In4");
      line = *l;
    } else {
      return bad("unknown item \"" + item + "\"");
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  const auto period = static_cast<uint64_t>(std::llround(1e9 / hz));
  if (period < 2) return bad("the period must be at least 2 ns");
  const auto high = static_cast<uint64_t>(std::llround(static_cast<double>(period) * duty / 100));
  return std::make_shared<TClockSource>(line, period, high);
}

}  // namespace sim
