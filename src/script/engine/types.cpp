// Messages, tokens, types and symbols.
#include "script/engine/compiler_impl.h"

namespace script::engine {

void TCompiler::Impl::MakeBasicTypes() {
  tI8 = IntType(I8, "ShortInt");
  tU8 = IntType(U8, "Byte");
  tI16 = IntType(I16, "SmallInt");
  tU16 = IntType(U16, "Word");
  tI32 = IntType(I32, "Integer");
  tU32 = IntType(U32, "Cardinal");
  tI64 = IntType(I64, "Int64");
  tBool = NewType(TK::Bool);
  tBool->name = "Boolean";
  tChar = NewType(TK::Char);
  tChar->name = "Char";
  tStr = NewType(TK::Str);
  tStr->name = "String";
  tStr->managed = true;
  tSingle = NewType(TK::Real);
  tSingle->single = true;
  tSingle->name = "Single";
  tDouble = NewType(TK::Real);
  tDouble->name = "Double";
  tVoid = NewType(TK::Void);
  tVoid->name = "procedure";
  tExc = NewType(TK::Exc);
  tExc->name = "Exception";
}

std::string TCompiler::Impl::TypeName(const TType* t) const {
  if (!t->name.empty()) return t->name;
  if (t->isSet) return t->elem ? "set of " + TypeName(t->elem) : "empty set";
  switch (t->k) {
    case TK::Arr:
      return "array[" + std::to_string(t->low) + ".." + std::to_string(t->high) + "] of " +
             TypeName(t->elem);
    case TK::DynArr:
      return "array of " + TypeName(t->elem);
    case TK::Rec:
      return "record";
    default:
      return "?";
  }
}

int TCompiler::Impl::LayoutOf(TType* t) {
  if (t->layout >= 0) return t->layout;
  TLayout l;
  auto add = [&](TSlotKind k, int32_t d) {
    l.kinds.push_back(k);
    l.arrDesc.push_back(d);
    if (k != TSlotKind::Plain) l.managed = true;
  };
  switch (t->k) {
    case TK::Str:
      add(TSlotKind::Str, -1);
      break;
    case TK::DynArr:
      DescOf(t);
      add(TSlotKind::DynArr, t->desc);
      break;
    case TK::Arr:
      add(TSlotKind::StatArr, DescOf(t));
      break;
    case TK::Rec:
      for (auto& f : t->fields) {
        const TLayout& fl = mod.layouts[static_cast<size_t>(LayoutOf(f.type))];
        for (size_t i = 0; i < fl.kinds.size(); ++i) add(fl.kinds[i], fl.arrDesc[i]);
      }
      break;
    default:
      add(TSlotKind::Plain, -1);
      break;
  }
  mod.layouts.push_back(std::move(l));
  t->layout = static_cast<int>(mod.layouts.size()) - 1;
  return t->layout;
}

int TCompiler::Impl::DescOf(TType* t) {
  if (t->desc >= 0) return t->desc;
  TArrDesc d;
  d.isStatic = t->k == TK::Arr;
  d.low = d.isStatic ? static_cast<int32_t>(t->low) : 0;
  d.count = d.isStatic ? static_cast<int32_t>(t->high - t->low + 1) : 0;
  d.elemSlots = t->elem->slots;
  d.elemLayout = LayoutOf(t->elem);
  mod.descs.push_back(d);
  t->desc = static_cast<int>(mod.descs.size()) - 1;
  return t->desc;
}

bool TCompiler::Impl::SameType(const TType* a, const TType* b) const {
  if (a == b) return true;
  if (a->k != b->k) return false;
  switch (a->k) {
    case TK::Int:
      return a->ik == b->ik;
    case TK::Real:
      return a->single == b->single;
    case TK::Str:
      return a->isSet == b->isSet && (!a->isSet || SetElemCompatible(a->elem, b->elem));
    case TK::Bool:
    case TK::Char:
    case TK::Void:
      return true;
    case TK::DynArr:
      return SameType(a->elem, b->elem);
    case TK::Arr:
      return a->low == b->low && a->high == b->high && SameType(a->elem, b->elem);
    default:
      return false;
  }
}

TSym* TCompiler::Impl::Declare(const std::string& name, const std::string& orig, SK k, int pos) {
  auto& sc = scopes.back();
  if (sc.count(name)) Error(pos, "Duplicate identifier '" + orig + "'");
  syms.emplace_back();
  TSym* s = &syms.back();
  s->k = k;
  s->name = name;
  s->orig = orig;
  s->pos = pos;
  sc[name] = s;
  s->level = fs ? fs->level : 0;
  return s;
}

}  // namespace script::engine
