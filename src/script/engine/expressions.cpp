// Expressions: the tree nodes, their checks and constant folding, and the parser.
#include "script/engine/compiler_impl.h"

namespace script::engine {

// Implicit conversion of n to type t for assignment and value parameters.
TNode* TCompiler::Impl::Coerce(TNode* n, TType* t, const char* what) {
  TType* s = n->type;
  if (SameType(s, t) && !(t->k == TK::Int && s->ik != t->ik)) return n;
  if (t->k == TK::DynArr)
    if (TNode* c = CoerceToDynArr(n, t)) return c;
  if (t->isSet && s->k == TK::DynArr)
    if (auto it = literals.find(n); it != literals.end()) return MakeSetValue(it->second, n->pos);
  if (s->isSet || t->isSet)
    Error(n->pos, std::string("Incompatible types in ") + what + ": got '" + TypeName(s) +
                      "', expected '" + TypeName(t) + "'");
  switch (t->k) {
    case TK::Int:
      if (s->k == TK::Int) {
        if (IsConst(n)) {
          TNode* c = IntConst(n->cv.i, n->pos, t);
          if (n->cv.i < IntMin(t->ik) || n->cv.i > IntMax(t->ik)) c->cv.i = Wrap(n->cv.i, t->ik);
          return c;
        }
        if (IntMin(s->ik) >= IntMin(t->ik) && IntMax(s->ik) <= IntMax(t->ik)) {
          TNode* c = NewNode(NK::Conv, t, n->pos);  // widening: no code
          c->conv = Conv::Trunc;
          c->a = n;
          c->off = 1;  // no-op marker
          SetDepth(c);
          return c;
        }
        TNode* c = NewNode(NK::Conv, t, n->pos);
        c->conv = Conv::Trunc;
        c->a = n;
        SetDepth(c);
        return c;
      }
      break;
    case TK::Real:
      if (s->k == TK::Int || s->k == TK::Real) {
        if (IsConst(n)) {
          double v = s->k == TK::Int ? static_cast<double>(n->cv.i) : n->cv.f;
          if (t->single) v = static_cast<double>(static_cast<float>(v));
          TNode* c = RealConst(v, n->pos);
          c->type = t;
          return c;
        }
        TNode* c = n;
        if (s->k == TK::Int) {
          c = NewNode(NK::Conv, tDouble, n->pos);
          c->conv = Conv::IntToReal;
          c->a = n;
          SetDepth(c);
        }
        if (t->single && !(s->k == TK::Real && s->single)) {
          TNode* d = NewNode(NK::Conv, t, n->pos);
          d->conv = Conv::ToSingle;
          d->a = c;
          SetDepth(d);
          return d;
        }
        if (c != n) return c;
        TNode* d = NewNode(NK::Conv, t, n->pos);  // single to double: no code
        d->conv = Conv::Trunc;
        d->off = 1;
        d->a = n;
        SetDepth(d);
        return d;
      }
      break;
    case TK::Str:
      if (s->k == TK::Char) {
        if (IsConst(n)) return StrConst(std::string(1, static_cast<char>(n->cv.i)), n->pos);
        TNode* c = NewNode(NK::Conv, tStr, n->pos);
        c->conv = Conv::CharToStr;
        c->a = n;
        SetDepth(c);
        return c;
      }
      break;
    case TK::Char:
      if (s->k == TK::Str && IsConst(n) && n->cv.s.size() == 1)
        return IntConst(static_cast<unsigned char>(n->cv.s[0]), n->pos, tChar);
      break;
    default:
      break;
  }
  Error(n->pos, std::string("Incompatible types in ") + what + ": got '" + TypeName(s) +
                    "', expected '" + TypeName(t) + "'");
}

int64_t TCompiler::Impl::Wrap(int64_t v, uint8_t ik) {
  switch (ik) {
    case I8:
      return static_cast<int8_t>(v);
    case U8:
      return static_cast<uint8_t>(v);
    case I16:
      return static_cast<int16_t>(v);
    case U16:
      return static_cast<uint16_t>(v);
    case I32:
      return static_cast<int32_t>(v);
    case U32:
      return static_cast<uint32_t>(v);
    default:
      return v;
  }
}

TNode* TCompiler::Impl::ParseExpr() {
  TDepth g(this);
  TNode* l = ParseSimple();
  for (;;) {
    const TTok op = tok.kind;
    if (op != TTok::Eq && op != TTok::Ne && op != TTok::Lt && op != TTok::Gt && op != TTok::Le &&
        op != TTok::Ge && op != TTok::kIn)
      return l;
    const int pos = tok.offset;
    Next();
    if (op == TTok::kIn) {
      l = ParseSetIn(l, pos);
      continue;
    }
    TNode* r = ParseSimple();
    l = MakeBinary(op, l, r, pos);
  }
}

TNode* TCompiler::Impl::ParseSimple() {
  TNode* l = ParseTerm();
  for (;;) {
    const TTok op = tok.kind;
    if (op != TTok::Plus && op != TTok::Minus && op != TTok::kOr && op != TTok::kXor) return l;
    const int pos = tok.offset;
    Next();
    TNode* r = ParseTerm();
    l = MakeBinary(op, l, r, pos);
  }
}

TNode* TCompiler::Impl::ParseTerm() {
  TNode* l = ParseFactor();
  for (;;) {
    const TTok op = tok.kind;
    if (op != TTok::Star && op != TTok::Slash && op != TTok::kDiv && op != TTok::kMod &&
        op != TTok::kAnd && op != TTok::kShl && op != TTok::kShr)
      return l;
    const int pos = tok.offset;
    Next();
    TNode* r = ParseFactor();
    l = MakeBinary(op, l, r, pos);
  }
}

TNode* TCompiler::Impl::ParseFactor() {
  TDepth g(this);
  const int pos = tok.offset;
  switch (tok.kind) {
    case TTok::Int: {
      const int64_t v = tok.ival;
      Next();
      return IntConst(v, pos);
    }
    case TTok::Real: {
      const double v = tok.fval;
      Next();
      return RealConst(v, pos);
    }
    case TTok::Str: {
      if (tok.isChar) {
        const int64_t v = tok.ival;
        Next();
        return IntConst(v, pos, tChar);
      }
      std::string v = tok.text;
      Next();
      TNode* str = StrConst(std::move(v), pos);
      if (!Is(TTok::LBrack)) return str;
      // 'abc'[i]: a character of a string constant.
      Next();
      const int p2 = tok.offset;
      TNode* idx = ParseExpr();
      Expect(TTok::RBrack);
      if (idx->type->k != TK::Int) Error(p2, "Integer index expected");
      if (IsConst(idx)) {
        if (idx->cv.i < 1 || idx->cv.i > static_cast<int64_t>(str->cv.s.size()))
          Error(p2, "Index out of range");
        return IntConst(static_cast<uint8_t>(str->cv.s[static_cast<size_t>(idx->cv.i - 1)]), pos,
                        tChar);
      }
      TNode* m = NewNode(NK::Index, tChar, p2);
      m->a = str;
      m->b = idx;
      SetDepth(m);
      return m;
    }
    case TTok::LParen: {
      Next();
      TNode* e = ParseExpr();
      Expect(TTok::RParen);
      return e;
    }
    case TTok::kNot: {
      Next();
      TNode* e = ParseFactor();
      return MakeUnary(TTok::kNot, e, pos);
    }
    case TTok::Minus: {
      Next();
      TNode* e = ParseFactor();
      return MakeUnary(TTok::Minus, e, pos);
    }
    case TTok::Plus: {
      Next();
      TNode* e = ParseFactor();
      if (e->type->k != TK::Int && e->type->k != TK::Real) Error(pos, "Operator not applicable");
      return e;
    }
    case TTok::Ident:
      return ParseDesignator(false);
    case TTok::LBrack: {
      Next();
      return ParseBracket(pos);
    }
    default:
      Error("Expression expected but " + TokDesc() + " found");
  }
}

TNode* TCompiler::Impl::MakeUnary(TTok op, TNode* e, int pos) {
  TType* t = e->type;
  if (op == TTok::kNot) {
    if (t->k == TK::Bool) {
      if (IsConst(e)) return BoolConst(!e->cv.i, pos);
    } else if (t->k == TK::Int) {
      if (IsConst(e)) return IntConst(Wrap(~e->cv.i, t->ik), pos, t);
    } else {
      Error(pos, "Operator 'not' not applicable to '" + TypeName(t) + "'");
    }
    TNode* n = NewNode(NK::Unary, t, pos);
    n->op = op;
    n->a = e;
    SetDepth(n);
    return n;
  }
  if (t->k == TK::Int) {
    if (IsConst(e)) return IntConst(static_cast<int64_t>(0 - static_cast<uint64_t>(e->cv.i)), pos);
    TNode* n = NewNode(NK::Unary, tI64, pos);
    n->op = op;
    n->a = e;
    SetDepth(n);
    return n;
  }
  if (t->k == TK::Real) {
    if (IsConst(e)) return RealConst(-e->cv.f, pos);
    TNode* n = NewNode(NK::Unary, tDouble, pos);
    n->op = op;
    n->a = e;
    SetDepth(n);
    return n;
  }
  Error(pos, "Operator '-' not applicable to '" + TypeName(t) + "'");
}

// = <> < > <= >= of two operands (folded when both are constants).
TNode* TCompiler::Impl::MakeRelation(TTok op, TNode* l, TNode* r, int pos) {
  TType* lt = l->type;
  TType* rt = r->type;
  auto bin = [&](TType* t) {
    TNode* n = NewNode(NK::Binary, t, pos);
    n->op = op;
    n->a = l;
    n->b = r;
    SetDepth(n);
    return n;
  };
  const bool bothConst = IsConst(l) && IsConst(r);
  auto bad = [&]() -> TNode* {
    Error(pos, std::string("Operator ") + TokName(op) + " not applicable to '" + TypeName(lt) +
                   "' and '" + TypeName(rt) + "'");
  };
  const bool lInt = lt->k == TK::Int, rInt = rt->k == TK::Int;
  const bool lNum = lInt || lt->k == TK::Real, rNum = rInt || rt->k == TK::Real;
  auto cmp = [&](int c) -> bool {
    switch (op) {
      case TTok::Eq:
        return c == 0;
      case TTok::Ne:
        return c != 0;
      case TTok::Lt:
        return c < 0;
      case TTok::Gt:
        return c > 0;
      case TTok::Le:
        return c <= 0;
      default:
        return c >= 0;
    }
  };
  if ((lInt && rInt) || (lt->k == TK::Char && rt->k == TK::Char) ||
      (lt->k == TK::Bool && rt->k == TK::Bool)) {
    if (bothConst) return BoolConst(cmp(l->cv.i < r->cv.i ? -1 : l->cv.i > r->cv.i ? 1 : 0), pos);
    return bin(tBool);
  }
  if (lNum && rNum) {
    l = ToReal(l);
    r = ToReal(r);
    if (bothConst) return BoolConst(cmp(l->cv.f < r->cv.f ? -1 : l->cv.f > r->cv.f ? 1 : 0), pos);
    return bin(tBool);
  }
  if ((lt->k == TK::Str || lt->k == TK::Char) && (rt->k == TK::Str || rt->k == TK::Char)) {
    l = Coerce(l, tStr);
    r = Coerce(r, tStr);
    if (bothConst) return BoolConst(cmp(l->cv.s.compare(r->cv.s)), pos);
    return bin(tBool);
  }
  return bad();
}

TNode* TCompiler::Impl::MakeBinary(TTok op, TNode* l, TNode* r, int pos) {
  if (TNode* s = MakeSetBinary(op, l, r, pos)) return s;
  TType* lt = l->type;
  TType* rt = r->type;
  auto bin = [&](TType* t) {
    TNode* n = NewNode(NK::Binary, t, pos);
    n->op = op;
    n->a = l;
    n->b = r;
    SetDepth(n);
    return n;
  };
  const bool bothConst = IsConst(l) && IsConst(r);
  auto bad = [&]() -> TNode* {
    Error(pos, std::string("Operator ") + TokName(op) + " not applicable to '" + TypeName(lt) +
                   "' and '" + TypeName(rt) + "'");
  };
  const bool lInt = lt->k == TK::Int, rInt = rt->k == TK::Int;
  const bool lNum = lInt || lt->k == TK::Real, rNum = rInt || rt->k == TK::Real;
  switch (op) {
    case TTok::Plus:
      if ((lt->k == TK::Str || lt->k == TK::Char) && (rt->k == TK::Str || rt->k == TK::Char)) {
        if (bothConst) {
          auto sv = [](TNode* n) {
            return n->type->k == TK::Char ? std::string(1, static_cast<char>(n->cv.i)) : n->cv.s;
          };
          return StrConst(sv(l) + sv(r), pos);
        }
        return bin(tStr);
      }
      [[fallthrough]];
    case TTok::Minus:
    case TTok::Star:
      if (lInt && rInt) {
        if (bothConst) {
          const uint64_t a = static_cast<uint64_t>(l->cv.i), b = static_cast<uint64_t>(r->cv.i);
          const uint64_t v = op == TTok::Plus ? a + b : op == TTok::Minus ? a - b : a * b;
          return IntConst(static_cast<int64_t>(v), pos);
        }
        return bin(tI64);
      }
      if (lNum && rNum) {
        l = ToReal(l);
        r = ToReal(r);
        if (bothConst) {
          const double a = l->cv.f, b = r->cv.f;
          return RealConst(op == TTok::Plus ? a + b : op == TTok::Minus ? a - b : a * b, pos);
        }
        return bin(tDouble);
      }
      return bad();
    case TTok::Slash:
      if (lNum && rNum) {
        l = ToReal(l);
        r = ToReal(r);
        if (bothConst && r->cv.f != 0) return RealConst(l->cv.f / r->cv.f, pos);
        return bin(tDouble);
      }
      return bad();
    case TTok::kDiv:
    case TTok::kMod:
      if (lInt && rInt) {
        if (bothConst) {
          if (r->cv.i == 0) Error(pos, "Division by zero");
          const int64_t a = l->cv.i, b = r->cv.i;
          int64_t v;
          if (b == -1)
            v = op == TTok::kDiv ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : 0;
          else
            v = op == TTok::kDiv ? a / b : a % b;
          return IntConst(v, pos);
        }
        return bin(tI64);
      }
      return bad();
    case TTok::kShl:
    case TTok::kShr:
      if (lInt && rInt) {
        TType* t = lt->ik == I64 ? tI64 : (lt->ik == U32 ? tU32 : tI32);
        if (bothConst) {
          int64_t v;
          if (t == tI64 || l->type == tI32)  // constants: 64-bit like Free Pascal's folding
            v = op == TTok::kShl
                    ? static_cast<int64_t>(static_cast<uint64_t>(l->cv.i) << (r->cv.i & 63))
                    : static_cast<int64_t>(static_cast<uint64_t>(l->cv.i) >> (r->cv.i & 63));
          else
            v = op == TTok::kShl
                    ? Wrap(static_cast<int64_t>(static_cast<uint32_t>(l->cv.i) << (r->cv.i & 31)),
                           t->ik)
                    : Wrap(static_cast<int64_t>(static_cast<uint32_t>(l->cv.i) >> (r->cv.i & 31)),
                           t->ik);
          return IntConst(v, pos);
        }
        return bin(t);
      }
      return bad();
    case TTok::kAnd:
    case TTok::kOr:
    case TTok::kXor:
      if (lt->k == TK::Bool && rt->k == TK::Bool) {
        if (bothConst) {
          const bool a = l->cv.i, b = r->cv.i;
          return BoolConst(op == TTok::kAnd  ? (a && b)
                           : op == TTok::kOr ? (a || b)
                                             : (a != b),
                           pos);
        }
        // Short-circuit forms fold a constant left operand.
        if (IsConst(l) && op != TTok::kXor) {
          if (op == TTok::kAnd) return l->cv.i ? r : l;
          return l->cv.i ? l : r;
        }
        return bin(tBool);
      }
      if (lInt && rInt) {
        if (bothConst) {
          const int64_t a = l->cv.i, b = r->cv.i;
          return IntConst(op == TTok::kAnd ? (a & b) : op == TTok::kOr ? (a | b) : (a ^ b), pos);
        }
        return bin(SameType(lt, rt) ? lt : tI64);
      }
      return bad();
    case TTok::Eq:
    case TTok::Ne:
    case TTok::Lt:
    case TTok::Gt:
    case TTok::Le:
    case TTok::Ge:
      return MakeRelation(op, l, r, pos);
    default:
      return bad();
  }
}

// Identifiers, selectors and calls. `stmt`: at the start of a statement.
TNode* TCompiler::Impl::ParseDesignator(bool stmt) {
  const int pos = tok.offset;
  const std::string name = tok.text;
  const std::string orig = tok.orig;
  TNode* n = withRecords.empty() ? nullptr : WithField(name, pos);
  TSym* s = n ? nullptr : Lookup(name);
  if (!n && !s) Error(pos, "Unknown identifier '" + orig + "'");
  Next();
  switch (n ? SK::Var : s->k) {
    case SK::Var:
      if (n) break;  // a field of a `with` record
      s->used = true;
      if (s->isExcVar) {
        Expect(TTok::Dot);
        const int p2 = tok.offset;
        const std::string f = ExpectIdent();
        TNode* e = NewNode(f == "MESSAGE" ? NK::ExcMsg : NK::ExcCls, tStr, p2);
        if (f != "MESSAGE" && f != "CLASSNAME") Error(p2, "Unknown member '" + prevTok.orig + "'");
        e->sym = s;
        return e;
      }
      n = NewNode(NK::Var, s->type, pos);
      n->sym = s;
      break;
    case SK::Const: {
      n = NewNode(NK::Const, s->type, pos);
      n->cv = s->cv;
      break;
    }
    case SK::Type: {
      // Type cast: T(expr) between ordinal types.
      Expect(TTok::LParen);
      TNode* e = ParseExpr();
      Expect(TTok::RParen);
      TType* t = s->type;
      if (IsOrdinal(t) && IsOrdinal(e->type)) {
        if (IsConst(e)) {
          n = IntConst(t->k == TK::Int
                           ? Wrap(e->cv.i, t->ik)
                           : (t->k == TK::Bool ? (e->cv.i != 0) : static_cast<uint8_t>(e->cv.i)),
                       pos, t);
        } else {
          n = NewNode(NK::Conv, t, pos);
          n->conv = Conv::Trunc;
          n->a = e;
          if (t->k == TK::Bool) {
            n = MakeBinary(TTok::Ne, e, IntConst(0, pos, e->type), pos);
          }
          SetDepth(n);
        }
      } else if (t->k == TK::Real && (e->type->k == TK::Real || e->type->k == TK::Int)) {
        n = Coerce(e, t);
      } else if (t->k == TK::Str && (e->type->k == TK::Str || e->type->k == TK::Char)) {
        n = Coerce(e, t);
      } else if (SameType(t, e->type)) {
        n = e;
      } else {
        Error(pos, "Invalid type cast");
      }
      break;
    }
    case SK::Func:
    case SK::Host:
      n = ParseCall(s->fn, pos, stmt);
      break;
    case SK::Builtin:
      n = ParseBuiltin(s->builtin, pos, stmt);
      if (!n) return nullptr;
      break;
    case SK::ExcClass:
      Error(pos, "Exception class '" + orig + "' can only be used in raise and on");
  }
  // Selectors.
  for (;;) {
    if (Is(TTok::Dot)) {
      if (n->type->k != TK::Rec) Error("Record expected before '.'");
      Next();
      const int p2 = tok.offset;
      const std::string f = ExpectIdent();
      const TField* fld = nullptr;
      for (const auto& x : n->type->fields)
        if (x.name == f) fld = &x;
      if (!fld) Error(p2, "Unknown field '" + prevTok.orig + "'");
      TNode* m = NewNode(NK::Field, fld->type, p2);
      m->a = n;
      m->off = fld->off;
      SetDepth(m);
      n = m;
    } else if (Is(TTok::LBrack)) {
      Next();
      for (;;) {
        const int p2 = tok.offset;
        TNode* idx = ParseExpr();
        TType* bt = n->type;
        TNode* m;
        if (bt->k == TK::Str && !bt->isSet) {
          if (idx->type->k != TK::Int) Error(p2, "Integer index expected");
          m = NewNode(NK::Index, tChar, p2);
        } else if (bt->k == TK::Arr || bt->k == TK::DynArr) {
          if (!IsOrdinal(idx->type)) Error(p2, "Ordinal index expected");
          if (bt->k == TK::Arr && IsConst(idx) && (idx->cv.i < bt->low || idx->cv.i > bt->high))
            Error(p2, "Index out of range");
          m = NewNode(NK::Index, bt->elem, p2);
        } else {
          Error(p2, "Array or string expected before '['");
        }
        m->a = n;
        m->b = idx;
        SetDepth(m);
        n = m;
        if (!Accept(TTok::Comma)) break;
      }
      Expect(TTok::RBrack);
    } else {
      break;
    }
  }
  return n;
}

std::vector<TNode*> TCompiler::Impl::ParseArgs() {
  std::vector<TNode*> args;
  if (Accept(TTok::LParen)) {
    if (!Is(TTok::RParen)) {
      for (;;) {
        args.push_back(ParseExpr());
        if (!Accept(TTok::Comma)) break;
      }
    }
    Expect(TTok::RParen);
  }
  return args;
}

bool TCompiler::Impl::IsLvalue(const TNode* n) const {
  switch (n->k) {
    case NK::Var:
      return !n->sym->isConst;
    case NK::Field:
      return IsLvalue(n->a) || n->a->k == NK::Call;
    case NK::Index:
      return n->a->type->k != TK::Str && (IsLvalue(n->a) || n->a->type->k == TK::DynArr);
    default:
      return false;
  }
}

TNode* TCompiler::Impl::ParseCall(TFuncDecl* f, int pos, bool stmt) {
  std::vector<TNode*> args = ParseArgs();
  if (args.size() != f->params.size())
    Error(pos, "Wrong number of parameters calling '" + f->orig +
                   "': " + std::to_string(args.size()) + " given, " +
                   std::to_string(f->params.size()) + " expected");
  for (size_t i = 0; i < args.size(); ++i) {
    const TParam& p = f->params[i];
    if (p.mode == PMode::Var || p.mode == PMode::Out) {
      RequireVar(args[i], args[i]->pos);
      if (!SameType(args[i]->type, p.type))
        Error(args[i]->pos, "Types of actual and formal var parameters must be identical: got '" +
                                TypeName(args[i]->type) + "', expected '" + TypeName(p.type) + "'");
    } else if (p.byRef) {
      if (!SameType(args[i]->type, p.type))
        Error(args[i]->pos, "Incompatible type for parameter '" + p.orig + "'");
    } else if (IsCompound(p.type) || p.type->k == TK::DynArr) {
      // An open array takes a static array or a constructor too.
      if (p.type->k == TK::DynArr && !SameType(args[i]->type, p.type))
        if (TNode* c = CoerceToDynArr(args[i], p.type, true)) args[i] = c;
      if (!SameType(args[i]->type, p.type))
        Error(args[i]->pos, "Incompatible type for parameter '" + p.orig + "': got '" +
                                TypeName(args[i]->type) + "', expected '" + TypeName(p.type) + "'");
      if (p.open) args[i] = OpenArrayCopy(args[i]);
    } else {
      args[i] = Coerce(args[i], p.type, "parameter");
    }
  }
  if (!stmt && !f->result) Error(pos, "Procedure '" + f->orig + "' has no value");
  TNode* n = NewNode(NK::Call, f->result ? f->result : tVoid, pos);
  n->fn = f;
  n->args = std::move(args);
  SetDepth(n);
  return n;
}

}  // namespace script::engine
