// THostCall: what a host routine sees of its call (arguments, var parameters, result).
#include <cmath>
#include <cstring>

#include "script/engine/bytecode.h"
#include "script/engine/engine.h"
#include "script/engine/value.h"

namespace script::engine {

TValue* THostCall::Slot(int i) const {
  TValue* v = base_ + 1 + i;
  return info_->params[static_cast<size_t>(i)].byRef ? v->p : v;
}

int THostCall::ArgCount() const { return static_cast<int>(info_->params.size()); }

namespace {
int64_t TruncTo(uint8_t type, int64_t v) {
  switch (type) {
    case HT_I8:
      return static_cast<int8_t>(v);
    case HT_U8:
      return static_cast<uint8_t>(v);
    case HT_CHAR:
      return static_cast<uint8_t>(v);
    case HT_I16:
      return static_cast<int16_t>(v);
    case HT_U16:
      return static_cast<uint16_t>(v);
    case HT_I32:
      return static_cast<int32_t>(v);
    case HT_U32:
      return static_cast<uint32_t>(v);
    case HT_BOOL:
      return v != 0;
    default:
      return v;
  }
}
bool IsRealType(uint8_t t) { return t == HT_F32 || t == HT_F64; }
}  // namespace

int64_t THostCall::Int(int i) const {
  const TValue* v = Slot(i);
  const uint8_t t = info_->params[static_cast<size_t>(i)].type;
  if (IsRealType(t)) return static_cast<int64_t>(v->f);
  return v->i;
}

double THostCall::Real(int i) const {
  const TValue* v = Slot(i);
  const uint8_t t = info_->params[static_cast<size_t>(i)].type;
  if (IsRealType(t)) return v->f;
  return static_cast<double>(v->i);
}

std::string_view THostCall::Str(int i) const {
  const TValue* v = Slot(i);
  if (info_->params[static_cast<size_t>(i)].type != HT_STR) return {};
  return StrView(v->s);
}

int THostCall::ArrayLength(int i) const {
  if (info_->params[static_cast<size_t>(i)].type != HT_ARR) return 0;
  return ArrLen(Slot(i)->a);
}

int64_t THostCall::ArrayInt(int i, int index) const {
  if (index < 0 || index >= ArrayLength(i)) return 0;
  const TArrRep* a = Slot(i)->a;
  const uint8_t et = info_->params[static_cast<size_t>(i)].elem;
  const TValue& v = a->data[static_cast<size_t>(index) * static_cast<size_t>(a->elemSlots)];
  return IsRealType(et) ? static_cast<int64_t>(v.f) : v.i;
}

double THostCall::ArrayReal(int i, int index) const {
  if (index < 0 || index >= ArrayLength(i)) return 0;
  const TArrRep* a = Slot(i)->a;
  const uint8_t et = info_->params[static_cast<size_t>(i)].elem;
  const TValue& v = a->data[static_cast<size_t>(index) * static_cast<size_t>(a->elemSlots)];
  return IsRealType(et) ? v.f : static_cast<double>(v.i);
}

std::string_view THostCall::ArrayStr(int i, int index) const {
  if (index < 0 || index >= ArrayLength(i)) return {};
  const uint8_t et = info_->params[static_cast<size_t>(i)].elem;
  if (et != HT_STR) return {};
  const TArrRep* a = Slot(i)->a;
  return StrView(a->data[static_cast<size_t>(index) * static_cast<size_t>(a->elemSlots)].s);
}

void THostCall::SetArrayInt(int i, int index, int64_t v) {
  if (index < 0 || index >= ArrayLength(i)) return;
  TArrRep* a = Slot(i)->a;
  const uint8_t et = info_->params[static_cast<size_t>(i)].elem;
  TValue& e = a->data[static_cast<size_t>(index) * static_cast<size_t>(a->elemSlots)];
  if (IsRealType(et))
    e.f = static_cast<double>(v);
  else if (et != HT_STR)
    e.i = TruncTo(et, v);
}

void THostCall::SetInt(int i, int64_t v) {
  const THostParam& p = info_->params[static_cast<size_t>(i)];
  if (!p.byRef) return;
  TValue* s = Slot(i);
  if (IsRealType(p.type))
    s->f = p.type == HT_F32 ? static_cast<double>(static_cast<float>(v)) : static_cast<double>(v);
  else if (p.type != HT_STR && p.type != HT_ARR)
    s->i = TruncTo(p.type, v);
}

void THostCall::SetReal(int i, double v) {
  const THostParam& p = info_->params[static_cast<size_t>(i)];
  if (!p.byRef) return;
  TValue* s = Slot(i);
  if (IsRealType(p.type))
    s->f = p.type == HT_F32 ? static_cast<double>(static_cast<float>(v)) : v;
  else if (p.type != HT_STR && p.type != HT_ARR && std::isfinite(v) && std::fabs(v) < 9.2e18)
    s->i = TruncTo(p.type, static_cast<int64_t>(v));
}

void THostCall::SetStr(int i, std::string_view v) {
  const THostParam& p = info_->params[static_cast<size_t>(i)];
  if (!p.byRef || p.type != HT_STR) return;
  TValue* s = Slot(i);
  TStrRep* n = StrFrom(v);
  StrRelease(s->s);
  s->s = n;
}

void THostCall::ResultInt(int64_t v) {
  const uint8_t t = info_->result;
  if (IsRealType(t))
    base_[0].f = static_cast<double>(v);
  else if (t != HT_STR && t != HT_VOID)
    base_[0].i = TruncTo(t, v);
}

void THostCall::ResultReal(double v) {
  const uint8_t t = info_->result;
  if (IsRealType(t)) base_[0].f = t == HT_F32 ? static_cast<double>(static_cast<float>(v)) : v;
}

void THostCall::ResultStr(std::string_view v) {
  if (info_->result != HT_STR) return;
  TStrRep* n = StrFrom(v);
  StrRelease(base_[0].s);
  base_[0].s = n;
}

void THostCall::Raise(std::string message) {
  raised_ = true;
  raise_ = std::move(message);
}

}  // namespace script::engine
