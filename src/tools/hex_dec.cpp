#include "tools/hex_dec.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>

#include "base/convert.h"
#include "base/format.h"
#include "platform/dialogs.h"

namespace tools {

namespace {

std::string Upper(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return std::nullopt;
  double v = 0;
  const auto r =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return negative ? -v : v;
}

namespace {

// v rounded half to even, when it lies within the signed 64-bit range.
std::optional<int64_t> RoundToInt64(double v) {
  if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0)
    return std::nullopt;
  return base::RoundHalfEven(v);
}

std::string FloatText(double v) {
  if (std::isnan(v)) return THexDecForm::kNan;
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  return base::Format("%f", v);
}

}  // namespace

void THexDecForm::FormCreate() {
  DataType = 0;
  DataTypeBtnCaption = kTypeCaptions[0];
  DataOrderBtnCaption = "Hex";
  ConvValue = 0;
  hexPattern_.reset();
  HexEdit.clear();
  DecEdit.clear();
  Focus = TFocus::None;
  Changed();
}

void THexDecForm::HexEditEnter() {
  Focus = TFocus::Hex;
  ConvValue = 0;
  hexPattern_.reset();
  HexEdit.clear();
  DecEdit.clear();
  Changed();
}

void THexDecForm::DecEditEnter() {
  Focus = TFocus::Dec;
  ConvValue = 0;
  hexPattern_.reset();
  HexEdit.clear();
  DecEdit.clear();
  Changed();
}

void THexDecForm::HexEditChange(std::string_view text) {
  HexEdit = Upper(text);
  if (Focus != TFocus::Hex) return Changed();
  const auto n = base::HexEntryToInt64(HexEdit);
  if (!n) {
    platform::Dialogs().Beep();
    DecEdit.clear();
    hexPattern_.reset();
    return Changed();
  }
  hexPattern_ = *n;
  ConvValue = static_cast<double>(*n);
  ShowDec();
}

void THexDecForm::DecEditChange(std::string_view text) {
  DecEdit = Upper(text);
  if (Focus != TFocus::Dec) return Changed();
  const auto v = ParseDecimal(DecEdit);
  if (!v) {
    HexEdit.clear();
    platform::Dialogs().Beep();
    return Changed();
  }
  hexPattern_.reset();
  ConvValue = *v;
  ShowHex();
}

void THexDecForm::ShowHex() {
  const double v = ConvValue;
  std::string out;
  if (DataType == 5) {
    out = base::Format("%8.8x", std::bit_cast<uint32_t>(static_cast<float>(v)));
  } else if (DataType == 6) {
    out = base::Format("%16.16x", std::bit_cast<uint64_t>(v));
  } else if (const auto r = RoundToInt64(v); !r) {
    out = kNan;
  } else {
    // The range is checked on the rounded value, so a fraction that rounds past the
    // type's edge is out of range rather than wrapped (255.7 is not 00 in 8 bits).
    const int64_t n = *r;
    const auto u = static_cast<uint64_t>(n);
    switch (DataType) {
      case 0:
        out = base::Format("%x", n < 0 ? 0 - u : u);
        break;
      case 1:
        out = n >= -128 && n <= 255 ? base::Format("%2.2x", u & 0xFF) : kOutOfRange;
        break;
      case 2:
        out = n >= -32768 && n <= 65535 ? base::Format("%4.4x", u & 0xFFFF) : kOutOfRange;
        break;
      case 3:
        out = n >= -2147483648LL && n <= 4294967295LL ? base::Format("%8.8x", u & 0xFFFFFFFFu)
                                                      : kOutOfRange;
        break;
      default:
        out = base::Format("%16.16x", u);
        break;
    }
  }
  HexEdit = out;
  Changed();
}

void THexDecForm::ShowDec() {
  std::optional<int64_t> r = hexPattern_ ? hexPattern_ : RoundToInt64(ConvValue);
  std::string out;
  if (DataType == 6) {
    // The pattern's 64 bits read as a double; a value that came from the decimal box is
    // its own double.
    out = FloatText(hexPattern_ ? std::bit_cast<double>(*hexPattern_) : ConvValue);
  } else if (!r) {
    out = kNan;
  } else {
    const int64_t n = *r;
    const auto u = static_cast<uint64_t>(n);
    switch (DataType) {
      case 0:
        // The pattern as an unsigned 64-bit number: FFFFFFFFFFFFFFFF is 2^64 - 1.
        out = base::Format("%u", u);
        break;
      case 1:
        out = n > -256 && n < 256 ? base::Format("%d", static_cast<int8_t>(u & 0xFF)) : kOutOfRange;
        break;
      case 2:
        out = n >= -32768 && n < 65536 ? base::Format("%d", static_cast<int16_t>(u & 0xFFFF)) : "";
        break;
      case 3:
        out = n >= -2147483648LL && n < 4294967296LL
                  ? base::Format("%d", static_cast<int32_t>(u & 0xFFFFFFFFu))
                  : kOutOfRange;
        break;
      case 4:
        out = base::Format("%d", n);
        break;
      default:
        out = FloatText(std::bit_cast<float>(static_cast<uint32_t>(u & 0xFFFFFFFFu)));
        break;
    }
  }
  DecEdit = out;
  Changed();
}

void THexDecForm::DataTypeBtnClick() {
  DataType = DataType >= 6 ? 0 : DataType + 1;
  DataTypeBtnCaption = kTypeCaptions[static_cast<size_t>(DataType)];
  if (Focus == TFocus::Hex) {
    if (HexEdit.empty()) {
      DecEdit.clear();
    } else if (hexPattern_) {
      ShowDec();
    } else {
      DecEdit.clear();  // the hex text did not parse under any type
    }
  } else if (Focus == TFocus::Dec) {
    // An entry that did not parse has already emptied the hex box.
    if (ParseDecimal(DecEdit)) ShowHex();
  }
  Changed();
}

void THexDecForm::DataOrderBtnClick() {
  orderFlag_ = !orderFlag_;
  DataOrderBtnCaption = "Hex";
  Changed();
}

int HexDecTypeOf(std::string_view name) {
  const std::string n = Upper(name);
  for (size_t i = 0; i < THexDecForm::kTypeCaptions.size(); ++i)
    if (n == Upper(THexDecForm::kTypeCaptions[i])) return static_cast<int>(i);
  static constexpr std::array<const char*, 7> kShort{"U", "S8", "S16", "S32", "S64", "F32", "F64"};
  for (size_t i = 0; i < kShort.size(); ++i)
    if (n == kShort[i]) return static_cast<int>(i);
  return -1;
}

std::optional<std::string> HexDecConvert(std::string_view value, int type, bool fromHex) {
  if (type < 0 || type >= static_cast<int>(THexDecForm::kTypeCaptions.size())) return std::nullopt;
  THexDecForm form;
  form.FormCreate();
  while (form.DataType != type) form.DataTypeBtnClick();
  if (fromHex) {
    if (!base::HexEntryToInt64(Upper(value))) return std::nullopt;
    form.HexEditEnter();
    form.HexEditChange(value);
    return form.DecEdit;
  }
  form.DecEditEnter();
  if (!ParseDecimal(value)) return std::nullopt;
  form.DecEditChange(value);
  return form.HexEdit;
}

}  // namespace tools
