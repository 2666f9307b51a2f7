// Array values built by the compiler: the constructor `[a, b, c]` as a dynamic array (for
// open-array parameters and assignments), static arrays passed as open arrays, and Copy on
// dynamic arrays. A bracket that reads as a set of 0..255 stays a set until it meets a
// dynamic array type.
#include "script/engine/compiler_impl.h"

namespace script::engine {

// After '[': a set when every element is an ordinal that fits one, else an array of the
// elements' type.
TNode* TCompiler::Impl::ParseBracket(int pos) {
  auto elems = ParseSetElems();
  bool set = true, ranges = false;
  TType* first = elems.empty() ? nullptr : elems[0].first->type;
  for (const auto& [lo, hi] : elems) {
    ranges = ranges || hi;
    for (TNode* e : {lo, hi})
      if (e && (!IsOrdinal(e->type) || !SetElemCompatible(first, e->type) ||
                (IsConst(e) && (e->cv.i < 0 || e->cv.i > 255))))
        set = false;
  }
  if (set || ranges) {
    TNode* n = MakeSetValue(elems, pos);
    literals[n] = elems;
    return n;
  }
  // Numbers: Double when any of them is real.
  TType* et = first;
  for (const auto& e : elems)
    if (e.first->type->k == TK::Real && et->k == TK::Int) et = tDouble;
  if (et->k == TK::Char) et = tStr;  // ['ab', 'c']: strings
  for (const auto& e : elems)
    if (e.first->type->k == TK::Str) et = tStr;
  TType* t = NewType(TK::DynArr);
  t->elem = et;
  t->managed = true;
  bool ordinals = true;
  for (const auto& e : elems) ordinals = ordinals && IsOrdinal(e.first->type);
  TNode* n;
  try {
    n = ArrayLiteral(elems, t, pos);
  } catch (const TCompileError&) {
    if (ordinals) MakeSetValue(elems, pos);  // the set's own complaint reads better
    throw;
  }
  literals[n] = elems;
  return n;
}

TNode* TCompiler::Impl::ArrayLiteral(const std::vector<std::pair<TNode*, TNode*>>& elems, TType* t,
                                     int pos) {
  if (t->elem->slots != 1) Error(pos, "Array constructor of records not supported");
  std::vector<TNode*> args;
  for (const auto& [lo, hi] : elems) {
    if (hi) Error(hi->pos, "Range not allowed in an array constructor");
    args.push_back(Coerce(lo, t->elem, "array constructor"));
  }
  return Builtin1(B_ARRCONS, t, pos, std::move(args));
}

// n for a value of the dynamic array type t: a constructor, or (for an open-array
// parameter) a static array copied.
TNode* TCompiler::Impl::CoerceToDynArr(TNode* n, TType* t, bool fromStatic) {
  if (auto it = literals.find(n); it != literals.end()) return ArrayLiteral(it->second, t, n->pos);
  if (fromStatic && n->type->k == TK::Arr && SameType(n->type->elem, t->elem))
    return RtlCall(RTL_TODYN, t, n->pos, {n, IntConst(DescOf(t), n->pos)});
  return nullptr;
}

TNode* TCompiler::Impl::OpenArrayCopy(TNode* a) {
  const bool fresh = a->k == NK::Call &&
                     (a->builtin == B_ARRCONS ||
                      (a->builtin == B_RTLCALL && (a->off == RTL_ARRCOPY || a->off == RTL_TODYN)));
  if (fresh) return a;
  return RtlCall(RTL_ARRCOPY, a->type, a->pos,
                 {a, IntConst(0, a->pos), IntConst(INT32_MAX, a->pos)});
}

int TCompiler::Impl::GenArrCons(TNode* n, int want) {
  const int count = NewPlain();
  Emit(OP_LDI, count, 0, 0, static_cast<int32_t>(n->args.size()));
  const int desc = NewPlain();
  Emit(OP_LDI, desc, 0, 0, DescOf(n->type));
  const int arr = NewArr();
  Emit(OP_RTL, arr, count, 2, RTL_NEWARR);
  const TK k = n->type->elem->k;
  for (size_t i = 0; i < n->args.size(); ++i) {
    const TTempMark m = Mark();
    int v;
    if (k == TK::Str || k == TK::DynArr) {
      v = GenVal(n->args[i]);
    } else {
      v = NewPlain();
      GenVal(n->args[i], v);
    }
    const int ix = NewPlain();
    Emit(OP_LDI, ix, 0, 0, static_cast<int32_t>(i));
    Emit(k == TK::Str ? OP_STES : (k == TK::DynArr ? OP_STEA : OP_STE), v, arr, ix);
    Release(m);
  }
  if (want >= 0 && want != arr) {
    Emit(OP_MOVA, want, arr);
    return want;
  }
  return arr;
}

// Copy(s, index, count) on strings; Copy(a [, index [, count]]) on dynamic arrays.
TNode* TCompiler::Impl::CopyRule(int pos, std::vector<TNode*>& args) {
  if (args[0]->type->k == TK::DynArr) {
    for (size_t i = 1; i < args.size(); ++i)
      if (args[i]->type->k != TK::Int) Error(args[i]->pos, "Integer expression expected");
    TNode* index = args.size() > 1 ? args[1] : IntConst(0, pos);
    TNode* count = args.size() > 2 ? args[2] : IntConst(INT32_MAX, pos);
    return RtlCall(RTL_ARRCOPY, args[0]->type, pos, {args[0], index, count});
  }
  if (args.size() != 3) Error(pos, "Wrong number of parameters");
  args[0] = Coerce(args[0], tStr, "parameter");
  for (size_t i = 1; i < 3; ++i)
    if (args[i]->type->k != TK::Int) Error(args[i]->pos, "Integer expression expected");
  return Builtin1(B_COPY, tStr, pos, args);
}

}  // namespace script::engine
