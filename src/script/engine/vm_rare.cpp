#include "script/engine/vm_rare.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "base/format.h"
#include "script/engine/rtl.h"

namespace script::engine::rare {

namespace {

void SetStr(TValue& dst, TStrRep* n) {
  StrRelease(dst.s);
  dst.s = n;
}

}  // namespace

bool MathFn(int fn, double x, double& r) {
  r = 0;
  switch (fn) {
    case MF_SQRT:
      if (x < 0) return false;
      r = std::sqrt(x);
      break;
    case MF_SIN:
      r = std::sin(x);
      break;
    case MF_COS:
      r = std::cos(x);
      break;
    case MF_EXP:
      r = std::exp(x);
      break;
    case MF_LN:
      if (x <= 0) return false;
      r = std::log(x);
      break;
    case MF_ARCTAN:
      r = std::atan(x);
      break;
    case MF_INT:
      r = std::trunc(x);
      break;
    case MF_FRAC:
      r = x - std::trunc(x);
      break;
    default:
      break;
  }
  return true;
}

TStrRep* Format(const TValue* R, const TInstr& in, const int64_t* kint, std::string& error) {
  const uint64_t packed = static_cast<uint64_t>(kint[in.d]);
  const int n = static_cast<int>(packed & 63);
  std::vector<base::TFormatArg> args;
  args.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const TValue& v = R[in.c + k];
    switch ((packed >> (6 + 2 * k)) & 3) {
      case 0:
        // The script's Integer is 32-bit: a value in its range formats as one (-1 is
        // FFFFFFFF for %x, 4294967295 for %u); only a value past it (an Int64's, a large
        // Cardinal) needs 64 bits.
        if (v.i >= INT32_MIN && v.i <= INT32_MAX)
          args.emplace_back(static_cast<int32_t>(v.i));
        else
          args.emplace_back(v.i);
        break;
      case 1:
        args.emplace_back(v.f);
        break;
      case 2:
        args.emplace_back(StrView(v.s));
        break;
      default:
        args.emplace_back(static_cast<char>(v.i));
        break;
    }
  }
  try {
    return StrFrom(base::FormatV(StrView(R[in.b].s), args));
  } catch (const base::EFormatError& e) {
    error = e.what();
    return nullptr;
  }
}

void DeleteStr(TValue& slot, int64_t idx, int64_t cnt) {
  const int64_t len = StrLen(slot.s);
  if (idx < 1 || idx > len || cnt <= 0) return;
  if (cnt > len - idx + 1) cnt = len - idx + 1;
  const std::string_view s = StrView(slot.s);
  std::string r(s.substr(0, static_cast<size_t>(idx - 1)));
  r += s.substr(static_cast<size_t>(idx - 1 + cnt));
  SetStr(slot, StrFrom(r));
}

void InsertStr(std::string_view source, TValue& slot, int64_t idx) {
  const int64_t len = StrLen(slot.s);
  if (idx < 1) idx = 1;
  if (idx > len + 1) idx = len + 1;
  const std::string_view s = StrView(slot.s);
  std::string r(s.substr(0, static_cast<size_t>(idx - 1)));
  r += source;
  r += s.substr(static_cast<size_t>(idx - 1));
  SetStr(slot, StrFrom(r));
}

namespace {

// Random's generator: one per script thread, the same sequence every run until Randomize.
std::mt19937_64& Generator() {
  thread_local std::mt19937_64 generator;
  return generator;
}

int64_t Wrap(int64_t v, int64_t kind) {
  switch (kind) {
    case 0:
      return static_cast<int8_t>(v);
    case 1:
      return static_cast<uint8_t>(v);
    case 2:
      return static_cast<int16_t>(v);
    case 3:
      return static_cast<uint16_t>(v);
    case 4:
      return static_cast<int32_t>(v);
    case 5:
      return static_cast<uint32_t>(v);
    default:
      return v;
  }
}

// Sets: 32 bytes of bits in a string slot; nil (or a shorter string) reads as empty.
using TSetBits = std::array<uint8_t, 32>;

TSetBits SetBits(const TStrRep* s) {
  TSetBits b{};
  const std::string_view v = StrView(s);
  std::memcpy(b.data(), v.data(), std::min(v.size(), b.size()));
  return b;
}

void SetPut(TValue& dst, const TSetBits& b) {
  SetStr(dst, StrFrom(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
}

void SetRange(TSetBits& b, int64_t lo, int64_t hi, bool on) {
  // Values outside 0..255 are no members of any set.
  lo = std::max<int64_t>(lo, 0);
  hi = std::min<int64_t>(hi, 255);
  for (int64_t v = lo; v <= hi; ++v) {
    const auto bit = static_cast<uint8_t>(1u << (v & 7));
    b[static_cast<size_t>(v >> 3)] =
        on ? b[static_cast<size_t>(v >> 3)] | bit : b[static_cast<size_t>(v >> 3)] & ~bit;
  }
}

void SetFn(int fn, TValue* a, TValue& d) {
  if (fn == RTL_SETIN) {
    const int64_t v = a[0].i;
    const TSetBits s = SetBits(a[1].s);
    d.i = v >= 0 && v <= 255 && (s[static_cast<size_t>(v >> 3)] >> (v & 7) & 1);
    return;
  }
  if (fn == RTL_SETINCL) {
    TSetBits s = SetBits(a[0].p->s);
    SetRange(s, a[1].i, a[1].i, a[2].i != 0);
    SetPut(*a[0].p, s);
    return;
  }
  TSetBits x = SetBits(a[0].s);
  switch (fn) {
    case RTL_SETELEM:
      SetRange(x, a[1].i, a[1].i, true);
      SetPut(d, x);
      break;
    case RTL_SETRANGE:
      SetRange(x, a[1].i, a[2].i, true);
      SetPut(d, x);
      break;
    case RTL_SETOP: {
      const TSetBits y = SetBits(a[1].s);
      for (size_t i = 0; i < x.size(); ++i)
        x[i] = a[2].i == 0 ? x[i] | y[i] : a[2].i == 1 ? x[i] & ~y[i] : x[i] & y[i];
      SetPut(d, x);
      break;
    }
    default: {  // RTL_SETREL
      const TSetBits y = SetBits(a[1].s);
      bool sub = true, super = true;
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] & ~y[i]) sub = false;
        if (y[i] & ~x[i]) super = false;
      }
      d.i = a[2].i == 0 ? sub && super : a[2].i == 1 ? !(sub && super) : a[2].i == 2 ? sub : super;
      break;
    }
  }
}

// Copies count elements of src from index into the new array dst (of src's element type).
void CopyElems(const TTypeTables& t, TArrRep* dst, const TArrRep* src, int64_t index,
               int64_t count) {
  const TArrDesc& d = (*t.descs)[static_cast<size_t>(dst->desc)];
  const bool managed = d.elemLayout >= 0 && (*t.layouts)[static_cast<size_t>(d.elemLayout)].managed;
  const int64_t es = src->elemSlots;
  if (!managed) {
    std::memcpy(dst->data, src->data + index * es,
                static_cast<size_t>(count * es) * sizeof(TValue));
    return;
  }
  for (int64_t i = 0; i < count; ++i)
    ValCopy(t, dst->data + i * es, src->data + (index + i) * es, d.elemLayout);
}

void ArrFn(int fn, TValue* a, TValue& d, const TTypeTables& t) {
  TArrRep* r = nullptr;
  switch (fn) {
    case RTL_TODYN: {
      const TArrRep* src = a[0].a;
      r = ArrAlloc(t, static_cast<int32_t>(a[1].i), src->len);
      CopyElems(t, r, src, 0, src->len);
      break;
    }
    case RTL_NEWARR:
      r = a[0].i > 0 ? ArrAlloc(t, static_cast<int32_t>(a[1].i), a[0].i) : nullptr;
      break;
    default: {  // RTL_ARRCOPY, clamped as Copy on strings is
      const TArrRep* src = a[0].a;
      const int64_t len = ArrLen(src);
      const int64_t index = std::clamp<int64_t>(a[1].i, 0, len);
      const int64_t count = std::clamp<int64_t>(a[2].i, 0, len - index);
      if (count > 0) {
        r = ArrAlloc(t, src->desc, count);
        CopyElems(t, r, src, index, count);
      }
      break;
    }
  }
  ArrRelease(t, d.a);
  d.a = r;
}

}  // namespace

TErrorCode Rtl(int fn, TValue* R, const TInstr& in, const TTypeTables& tables, std::string& error) {
  TValue* a = R + in.b;
  TValue& d = R[in.a];
  switch (fn) {
    case RTL_UPCASE:
      d.i = a[0].i >= 'a' && a[0].i <= 'z' ? a[0].i - 32 : a[0].i;
      break;
    case RTL_STRINGOFCHAR: {
      const int64_t n = std::clamp<int64_t>(a[1].i, 0, kMaxStrLen);
      SetStr(d, StrFrom(std::string(static_cast<size_t>(n), static_cast<char>(a[0].i))));
      break;
    }
    case RTL_POWER: {
      const double x = a[0].f, y = a[1].f;
      if (x < 0 && y != std::trunc(y)) {
        error = "Invalid floating point operation";
        return TErrorCode::InvalidOp;
      }
      d.f = std::pow(x, y);
      break;
    }
    case RTL_MAXI:
      d.i = std::max(a[0].i, a[1].i);
      break;
    case RTL_MINI:
      d.i = std::min(a[0].i, a[1].i);
      break;
    case RTL_MAXF:
      d.f = a[0].f > a[1].f ? a[0].f : a[1].f;
      break;
    case RTL_MINF:
      d.f = a[0].f < a[1].f ? a[0].f : a[1].f;
      break;
    case RTL_BOOLTOSTR1:
      SetStr(d, StrFrom(a[0].i ? "-1" : "0"));
      break;
    case RTL_BOOLTOSTR2:
      SetStr(d, StrFrom(a[1].i ? (a[0].i ? "True" : "False") : (a[0].i ? "-1" : "0")));
      break;
    case RTL_BOOLTOSTR3:
      SetStr(d, StrFrom(StrView(a[0].i ? a[1].s : a[2].s)));
      break;
    case RTL_STRTOFLOAT: {
      double v;
      if (rtl::ValReal(StrView(a[0].s), v) != 0) {
        error = "\"" + std::string(StrView(a[0].s)) + "\" is an invalid float";
        return TErrorCode::ConvertError;
      }
      d.f = v;
      break;
    }
    case RTL_FLOATTOSTR_SGL:
      SetStr(d, StrFrom(rtl::FloatToStr(a[0].f, 10)));
      break;
    case RTL_STR_INT: {
      std::string s = rtl::IntToStr(a[0].i);
      const int64_t width = std::min<int64_t>(a[1].i, 255);
      if (static_cast<int64_t>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
      SetStr(*a[2].p, StrFrom(s));
      break;
    }
    case RTL_STR_REAL: {
      const int width = static_cast<int>(std::clamp<int64_t>(a[1].i, -1, 255));
      const int decimals = static_cast<int>(std::clamp<int64_t>(a[2].i, -1, 255));
      SetStr(*a[4].p, StrFrom(rtl::StrReal(a[0].f, width, decimals, a[3].i != 0)));
      break;
    }
    case RTL_VAL_INT: {
      int64_t v;
      const int code = rtl::ValInt(StrView(a[0].s), v);
      a[1].p->i = Wrap(v, a[3].i);
      a[2].p->i = code;
      break;
    }
    case RTL_VAL_REAL: {
      double v;
      const int code = rtl::ValReal(StrView(a[0].s), v);
      a[1].p->f = a[3].i ? static_cast<double>(static_cast<float>(v)) : v;
      a[2].p->i = code;
      break;
    }
    case RTL_RANDOMI:
      d.i = a[0].i <= 0 ? 0 : static_cast<int64_t>(Generator()() % static_cast<uint64_t>(a[0].i));
      break;
    case RTL_RANDOMF:
      d.f = static_cast<double>(Generator()() >> 11) * 0x1.0p-53;
      break;
    case RTL_SETELEM:
    case RTL_SETRANGE:
    case RTL_SETOP:
    case RTL_SETREL:
    case RTL_SETIN:
    case RTL_SETINCL:
      SetFn(fn, a, d);
      break;
    case RTL_TODYN:
    case RTL_NEWARR:
    case RTL_ARRCOPY:
      ArrFn(fn, a, d, tables);
      break;
    case RTL_RANDOMIZE:
      Generator().seed(
          static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
      break;
    default:
      error = "Invalid instruction";
      return TErrorCode::Internal;
  }
  return TErrorCode::None;
}

}  // namespace script::engine::rare
