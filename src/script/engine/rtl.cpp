#include "script/engine/rtl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/convert.h"

namespace script::engine::rtl {

std::string IntToStr(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FloatToStr(double v, int precision) {
  if (std::isnan(v)) return "Nan";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "+Inf";
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
  // buf: [-]D.DDDDDDDDDDDDDDe[+-]XX
  std::string s(buf);
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    s.erase(0, 1);
  }
  const size_t e = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  const int exp = std::atoi(s.c_str() + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  const int n = static_cast<int>(digits.size());
  if (exp >= -5 && exp < precision) {
    if (exp < 0) {
      out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else {
      for (int i = 0; i <= exp; ++i) out += i < n ? digits[static_cast<size_t>(i)] : '0';
      if (n > exp + 1) out += "." + digits.substr(static_cast<size_t>(exp) + 1);
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (n > 1) out += "." + digits.substr(1);
  out += "E" + std::to_string(exp);
  return out;
}

std::optional<int64_t> StrToInt(std::string_view s) {
  auto v = base::TryStrToInt(s);
  if (!v) return std::nullopt;
  return *v;
}

std::string InvalidIntegerText(std::string_view s) {
  return "\"" + std::string(s) + "\" is an invalid integer";
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string_view Copy(std::string_view s, int64_t index, int64_t count) {
  const int64_t len = static_cast<int64_t>(s.size());
  if (index < 1) index = 1;
  if (index > len || count <= 0) return {};
  if (count > len - index + 1) count = len - index + 1;
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

int64_t Pos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  const size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int64_t>(p) + 1;
}

bool RoundToInt(double v, int64_t& out) {
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return false;
  out = static_cast<int64_t>(std::nearbyint(v));  // default rounding mode: half to even
  return true;
}

bool TruncToInt(double v, int64_t& out) {
  if (!(v > -9223372036854775809.0 && v < 9223372036854775808.0)) return false;
  out = static_cast<int64_t>(v);
  return true;
}

namespace {

std::string PadLeft(std::string s, int width) {
  if (width > 0 && static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

// Fixed notation with `decimals` digits, rounded half away from zero on the number's 15
// significant digits (so 1.005 gives 1.01 and 0.125 gives 0.13).
std::string FixedReal(double v, int decimals) {
  const bool neg = std::signbit(v) && v != 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  const std::string s(buf);
  const size_t e = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);  // 15 digits
  int exp = std::atoi(s.c_str() + e + 1);
  // The digits kept: those before the point (exp + 1) and `decimals` after it.
  const int keep = exp + 1 + decimals;
  std::string kept;
  if (keep < 0) {
    kept = "";
  } else {
    kept = digits.substr(0, static_cast<size_t>(std::min<int>(keep, 15)));
    if (keep < 15 && digits[static_cast<size_t>(keep)] >= '5') {
      // Round up: carry through the kept digits.
      int i = static_cast<int>(kept.size()) - 1;
      for (; i >= 0; --i) {
        if (kept[static_cast<size_t>(i)] == '9') {
          kept[static_cast<size_t>(i)] = '0';
        } else {
          ++kept[static_cast<size_t>(i)];
          break;
        }
      }
      if (i < 0) {
        kept.insert(0, "1");
        ++exp;
      }
    }
    if (static_cast<int>(kept.size()) < exp + 1 + decimals)
      kept.append(static_cast<size_t>(exp + 1 + decimals) - kept.size(), '0');
  }
  // kept holds the digits from 10^exp down to 10^-decimals.
  std::string intPart, fracPart;
  const int intDigits = exp + 1;
  if (intDigits <= 0) {
    intPart = "0";
    std::string lead(static_cast<size_t>(std::min(-intDigits, decimals)), '0');
    fracPart = lead + kept;
    fracPart.resize(static_cast<size_t>(decimals), '0');
  } else {
    intPart = kept.substr(0, static_cast<size_t>(intDigits));
    fracPart = kept.substr(static_cast<size_t>(intDigits));
  }
  bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                 fracPart.find_first_not_of('0') == std::string::npos;
  std::string out = neg && !allZero ? "-" : "";
  out += intPart;
  if (decimals > 0) out += "." + fracPart;
  return out;
}

}  // namespace

std::string StrReal(double v, int width, int decimals, bool single) {
  if (std::isnan(v)) return PadLeft("Nan", width);
  if (std::isinf(v)) return PadLeft(v < 0 ? "-Inf" : "+Inf", width);
  if (decimals >= 0) return PadLeft(FixedReal(v, decimals), width);
  const int maxDigits = single ? 9 : 16;
  const int expDigits = single ? 2 : 3;
  int digits = maxDigits;
  if (width >= 0) digits = std::clamp(width - (single ? 7 : 8), 1, maxDigits);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", digits, std::fabs(v));
  std::string s(buf);
  const size_t e = s.find('E');
  const int exp = std::atoi(s.c_str() + e + 1);
  std::string ex = std::to_string(exp < 0 ? -exp : exp);
  if (static_cast<int>(ex.size()) < expDigits)
    ex.insert(0, static_cast<size_t>(expDigits) - ex.size(), '0');
  std::string out =
      (std::signbit(v) && v != 0 ? "-" : " ") + s.substr(0, e) + "E" + (exp < 0 ? "-" : "+") + ex;
  return PadLeft(out, width);
}

int ValInt(std::string_view s, int64_t& out) {
  out = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint64_t v = 0;
  const size_t first = i;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (i == first || i < s.size()) return static_cast<int>(std::min<size_t>(i, 0x7FFFFFFE)) + 1;
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return 0;
}

int ValReal(std::string_view s, double& out) {
  out = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t start = i;
  auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool any = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    any = digits() || any;
  }
  if (!any) return static_cast<int>(std::min<size_t>(i, 0x7FFFFFFE)) + 1;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return static_cast<int>(std::min<size_t>(i, 0x7FFFFFFE)) + 1;
  }
  if (i < s.size()) return static_cast<int>(std::min<size_t>(i, 0x7FFFFFFE)) + 1;
  // from_chars takes no leading '+' and ignores the locale.
  size_t from = start;
  if (s[from] == '+') ++from;
  std::from_chars(s.data() + from, s.data() + s.size(), out);
  return 0;
}

}  // namespace script::engine::rtl
