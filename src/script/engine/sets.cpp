// Sets of ordinals (up to 256 elements, values 0..255): the type, constructors, operators,
// `in`, Include and Exclude. A set value is a 32-byte bit string held in a string slot (nil is
// the empty set), so assignment, parameters and results take the string paths; every
// operation on it goes through the run-time library.
#include "script/engine/compiler_impl.h"

namespace script::engine {

namespace {

constexpr int kSetBytes = 32;

std::string Bits(const std::string& s) {
  std::string b = s;
  b.resize(kSetBytes, '\0');
  return b;
}

}  // namespace

TType* TCompiler::Impl::SetOf(TType* base, int pos) {
  int64_t lo = 0, hi = -1;
  if (base && (!OrdinalBounds(base, lo, hi) || lo < 0 || hi > 255))
    Error(pos, "Illegal type of set elements: '" + TypeName(base) + "' (values 0..255 only)");
  TType* t = NewType(TK::Str);
  t->isSet = true;
  t->elem = base;
  t->low = lo;  // the values the set can hold
  t->high = hi;
  t->managed = true;
  return t;
}

bool TCompiler::Impl::SetElemCompatible(const TType* a, const TType* b) const {
  if (!a || !b) return true;  // the empty set [] goes with every set
  if (a->k != b->k) return false;
  return a->k != TK::Int || a->isEnum == b->isEnum;
}

// The elements of a constructor read so far: (lo, hi) with hi nullptr for a single value.
TNode* TCompiler::Impl::MakeSetValue(const std::vector<std::pair<TNode*, TNode*>>& elems, int pos) {
  TType* base = nullptr;
  std::string bits(kSetBytes, '\0');
  std::vector<std::pair<TNode*, TNode*>> dynamic;
  for (const auto& [lo, hi] : elems) {
    for (TNode* e : {lo, hi}) {
      if (!e) continue;
      if (!IsOrdinal(e->type)) Error(e->pos, "Ordinal expression expected in a set");
      if (!base) base = e->type;
      if (!SetElemCompatible(base, e->type))
        Error(e->pos, "Incompatible set element: got '" + TypeName(e->type) + "', expected '" +
                          TypeName(base) + "'");
      if (IsConst(e) && (e->cv.i < 0 || e->cv.i > 255))
        Error(e->pos, "Set element out of range (0..255)");
    }
    if (IsConst(lo) && (!hi || IsConst(hi))) {
      for (int64_t v = lo->cv.i; v <= (hi ? hi->cv.i : lo->cv.i); ++v)
        bits[static_cast<size_t>(v >> 3)] |= static_cast<char>(1 << (v & 7));
    } else {
      dynamic.emplace_back(lo, hi);
    }
  }
  // Integer elements make a set of Byte.
  TType* t = SetOf(base && base->k == TK::Int && !base->isEnum ? tU8 : base, pos);
  TNode* n = NewNode(NK::Const, t, pos);
  n->cv.s = bits;
  for (const auto& [lo, hi] : dynamic) {
    TNode* l = lo;
    n = hi ? RtlCall(RTL_SETRANGE, t, pos, {n, l, hi}) : RtlCall(RTL_SETELEM, t, pos, {n, l});
  }
  return n;
}

// After '[': the elements up to and with ']'.
std::vector<std::pair<TNode*, TNode*>> TCompiler::Impl::ParseSetElems() {
  std::vector<std::pair<TNode*, TNode*>> elems;
  if (!Is(TTok::RBrack)) {
    for (;;) {
      TNode* lo = ParseExpr();
      TNode* hi = Accept(TTok::DotDot) ? ParseExpr() : nullptr;
      elems.emplace_back(lo, hi);
      if (!Accept(TTok::Comma)) break;
    }
  }
  Expect(TTok::RBrack);
  return elems;
}

TNode* TCompiler::Impl::ParseSetIn(TNode* x, int pos) {
  if (!IsOrdinal(x->type)) Error(pos, "Ordinal expression expected before 'in'");
  if (!Is(TTok::LBrack)) return MakeSetIn(x, ParseSimple(), pos);
  const int lpos = tok.offset;
  Next();
  auto elems = ParseSetElems();
  if (Is(TTok::Plus) || Is(TTok::Minus) || Is(TTok::Star)) {
    // x in [..] + s ...: a set expression that starts with a constructor.
    TNode* s = MakeSetValue(elems, lpos);
    while (Is(TTok::Star)) {
      const TTok op = tok.kind;
      const int p = tok.offset;
      Next();
      s = MakeBinary(op, s, ParseFactor(), p);
    }
    while (Is(TTok::Plus) || Is(TTok::Minus)) {
      const TTok op = tok.kind;
      const int p = tok.offset;
      Next();
      s = MakeBinary(op, s, ParseTerm(), p);
    }
    return MakeSetIn(x, s, pos);
  }
  // A constructor alone: a chain of comparisons, for any ordinal values.
  TNode* result = nullptr;
  for (const auto& [lo, hi] : elems) {
    TNode* test = hi ? MakeBinary(TTok::kAnd, MakeBinary(TTok::Ge, x, lo, pos),
                                  MakeBinary(TTok::Le, x, hi, pos), pos)
                     : MakeBinary(TTok::Eq, x, lo, pos);
    result = result ? MakeBinary(TTok::kOr, result, test, pos) : test;
  }
  return result ? result : BoolConst(false, pos);
}

TNode* TCompiler::Impl::MakeSetIn(TNode* x, TNode* s, int pos) {
  if (!s->type->isSet) Error(s->pos, "Set expected after 'in'");
  if (!SetElemCompatible(s->type->elem, x->type))
    Error(pos, "Incompatible types in 'in': '" + TypeName(x->type) + "' and '" + TypeName(s->type) +
                   "'");
  if (IsConst(x) && IsConst(s)) {
    const std::string b = Bits(s->cv.s);
    return BoolConst(x->cv.i >= 0 && x->cv.i <= 255 &&
                         (b[static_cast<size_t>(x->cv.i >> 3)] >> (x->cv.i & 7) & 1),
                     pos);
  }
  return RtlCall(RTL_SETIN, tBool, pos, {x, s});
}

// + - * and the relations on sets; nullptr when neither side is a set.
TNode* TCompiler::Impl::MakeSetBinary(TTok op, TNode* l, TNode* r, int pos) {
  TType* lt = l->type;
  TType* rt = r->type;
  if (!lt->isSet && !rt->isSet) return nullptr;
  if (!lt->isSet || !rt->isSet || !SetElemCompatible(lt->elem, rt->elem))
    Error(pos, std::string("Operator ") + TokName(op) + " not applicable to '" + TypeName(lt) +
                   "' and '" + TypeName(rt) + "'");
  const bool bothConst = IsConst(l) && IsConst(r);
  int code;
  switch (op) {
    case TTok::Plus:
    case TTok::Minus:
    case TTok::Star: {
      code = op == TTok::Plus ? 0 : op == TTok::Minus ? 1 : 2;
      TType* t = lt->elem ? lt : rt;
      if (bothConst) {
        std::string a = Bits(l->cv.s);
        const std::string b = Bits(r->cv.s);
        for (size_t i = 0; i < a.size(); ++i)
          a[i] = static_cast<char>(code == 0   ? a[i] | b[i]
                                   : code == 1 ? a[i] & ~b[i]
                                               : a[i] & b[i]);
        TNode* n = NewNode(NK::Const, t, pos);
        n->cv.s = a;
        return n;
      }
      return RtlCall(RTL_SETOP, t, pos, {l, r, IntConst(code, pos)});
    }
    case TTok::Eq:
    case TTok::Ne:
    case TTok::Le:
    case TTok::Ge: {
      code = op == TTok::Eq ? 0 : op == TTok::Ne ? 1 : op == TTok::Le ? 2 : 3;
      if (bothConst) {
        const std::string a = Bits(l->cv.s), b = Bits(r->cv.s);
        bool sub = true, super = true;
        for (size_t i = 0; i < a.size(); ++i) {
          if (a[i] & ~b[i]) sub = false;
          if (b[i] & ~a[i]) super = false;
        }
        const bool v = code == 0   ? sub && super
                       : code == 1 ? !(sub && super)
                       : code == 2 ? sub
                                   : super;
        return BoolConst(v, pos);
      }
      return RtlCall(RTL_SETREL, tBool, pos, {l, r, IntConst(code, pos)});
    }
    default:
      Error(pos, std::string("Operator ") + TokName(op) + " not applicable to sets");
  }
}

// Include(s, x) and Exclude(s, x).
TNode* TCompiler::Impl::SetIncludeRule(int id, int pos, std::vector<TNode*>& args) {
  TNode* s = args[0];
  if (!s->type->isSet) Error(s->pos, "Set variable expected");
  RequireVar(s, s->pos);
  if (!IsOrdinal(args[1]->type) || !SetElemCompatible(s->type->elem, args[1]->type))
    Error(args[1]->pos, "Incompatible types: got '" + TypeName(args[1]->type) + "', expected '" +
                            TypeName(s->type->elem) + "'");
  return RtlCall(RTL_SETINCL, tVoid, pos, {s, args[1], IntConst(id == B_INCLUDE ? 1 : 0, pos)}, 1u);
}

}  // namespace script::engine
