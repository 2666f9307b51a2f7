// The built-in routines: their declaration, checks and code.
#include "script/engine/compiler_impl.h"

namespace script::engine {

namespace {

using A = TArgRule;
using R = TResultRule;

// Every built-in routine: name, arity, argument rules, result rule and, for those that are
// one instruction, its opcode.
const TBuiltinInfo kBuiltins[] = {
    {"INTTOSTR", B_INTTOSTR, 1, 1, {A::Int}, R::Special, OP_I2S, 0},
    {"STRTOINT", B_STRTOINT, 1, 1, {A::Str}, R::I32, OP_S2I, 0},
    {"STRTOINTDEF", B_STRTOINTDEF, 2, 2, {A::Str, A::Int}, R::Special, 0, 0},
    {"FLOATTOSTR", B_FLOATTOSTR, 1, 1, {A::Real}, R::Special, OP_F2S, 0},
    {"FORMAT", B_FORMAT, 2, 2, {}, R::Str, 0, 0},
    {"LENGTH", B_LENGTH, 1, 1, {A::Any}, R::Special, 0, 0},
    {"SETLENGTH", B_SETLENGTH, 2, 2, {A::LenVar, A::Int}, R::Void, 0, 0},
    {"HIGH", B_HIGH, 1, 1, {A::Any}, R::Special, 0, 0},
    {"LOW", B_LOW, 1, 1, {A::Any}, R::Special, 0, 0},
    {"COPY", B_COPY, 1, 3, {A::Any, A::Any, A::Any}, R::Special, 0, 0},
    {"POS", B_POS, 2, 2, {A::Str, A::Str}, R::I32, 0, 0},
    {"DELETE", B_DELETE, 3, 3, {A::StrVar, A::Int, A::Int}, R::Void, 0, 0},
    {"INSERT", B_INSERT, 3, 3, {A::Str, A::StrVar, A::Int}, R::Void, 0, 0},
    {"UPPERCASE", B_UPPERCASE, 1, 1, {A::Str}, R::Str, OP_UPPER, 0},
    {"LOWERCASE", B_LOWERCASE, 1, 1, {A::Str}, R::Str, OP_LOWER, 0},
    {"TRIM", B_TRIM, 1, 1, {A::Str}, R::Str, OP_TRIM, 0},
    {"CHR", B_CHR, 1, 1, {A::Int}, R::Special, 0, 0},
    {"ORD", B_ORD, 1, 1, {A::Ordinal}, R::Special, 0, 0},
    {"INC", B_INC, 1, 2, {A::OrdVar, A::Int}, R::Void, 0, 0},
    {"DEC", B_DEC, 1, 2, {A::OrdVar, A::Int}, R::Void, 0, 0},
    {"ABS", B_ABS, 1, 1, {A::Any}, R::Special, 0, 0},
    {"ODD", B_ODD, 1, 1, {A::Int}, R::Bool, 0, 0},
    {"SUCC", B_SUCC, 1, 1, {A::Ordinal}, R::Special, 0, 0},
    {"PRED", B_PRED, 1, 1, {A::Ordinal}, R::Special, 0, 0},
    {"ROUND", B_ROUND, 1, 1, {A::Real}, R::I64, OP_FROUND, 0},
    {"TRUNC", B_TRUNC, 1, 1, {A::Real}, R::I64, OP_FTRUNC, 0},
    {"SQR", B_SQR, 1, 1, {A::Any}, R::Special, 0, 0},
    {"SQRT", B_SQRT, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_SQRT},
    {"SLEEP", B_SLEEP, 1, 1, {A::Int}, R::Void, 0, 0},
    {"SIN", B_SIN, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_SIN},
    {"COS", B_COS, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_COS},
    {"EXP", B_EXP, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_EXP},
    {"LN", B_LN, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_LN},
    {"ARCTAN", B_ARCTAN, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_ARCTAN},
    {"INT", B_INT, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_INT},
    {"FRAC", B_FRAC, 1, 1, {A::Real}, R::Double, OP_FMATH, MF_FRAC},
    {"EXIT", B_EXIT, 0, 1, {}, R::Void, 0, 0},
    {"BREAK", B_BREAK, 0, 0, {}, R::Void, 0, 0},
    {"CONTINUE", B_CONTINUE, 0, 0, {}, R::Void, 0, 0},
    {"UPCASE", B_UPCASE, 1, 1, {A::Any}, R::Special, 0, 0},
    {"STRINGOFCHAR", B_STRINGOFCHAR, 2, 2, {A::Char, A::Int}, R::Special, 0, 0},
    {"POWER", B_POWER, 2, 2, {A::Real, A::Real}, R::Special, 0, 0},
    {"MAX", B_MAX, 2, 2, {A::Any, A::Any}, R::Special, 0, 0},
    {"MIN", B_MIN, 2, 2, {A::Any, A::Any}, R::Special, 0, 0},
    {"CONCAT", B_CONCAT, 1, 255, {}, R::Special, 0, 0},
    {"BOOLTOSTR", B_BOOLTOSTR, 1, 3, {A::Any, A::Any, A::Str}, R::Special, 0, 0},
    {"STR", B_STR, 2, 2, {}, R::Void, 0, 0},
    {"VAL", B_VAL, 3, 3, {A::Str, A::Any, A::Any}, R::Special, 0, 0},
    {"STRTOFLOAT", B_STRTOFLOAT, 1, 1, {A::Str}, R::Special, 0, 0},
    {"HALT", B_HALT, 0, 1, {A::Int}, R::Void, 0, 0},
    {"RANDOM", B_RANDOM, 0, 1, {A::Int}, R::Special, 0, 0},
    {"RANDOMIZE", B_RANDOMIZE, 0, 0, {}, R::Special, 0, 0},
    {"SIZEOF", B_SIZEOF, 1, 1, {}, R::Special, 0, 0},
    {"INCLUDE", B_INCLUDE, 2, 2, {A::Any, A::Any}, R::Special, 0, 0},
    {"EXCLUDE", B_EXCLUDE, 2, 2, {A::Any, A::Any}, R::Special, 0, 0},
};

}  // namespace

const TBuiltinInfo* comp::BuiltinInfo(int id) {
  for (const auto& b : kBuiltins)
    if (b.id == id) return &b;
  return nullptr;
}

void TCompiler::Impl::DeclareBuiltins() {
  for (const auto& b : kBuiltins) Declare(b.name, b.name, SK::Builtin, 0)->builtin = b.id;
  struct T {
    const char* n;
    TType* t;
  };
  const T kT[] = {
      {"SHORTINT", tI8},   {"BYTE", tU8},         {"SMALLINT", tI16},   {"WORD", tU16},
      {"INTEGER", tI32},   {"LONGINT", tI32},     {"CARDINAL", tU32},   {"LONGWORD", tU32},
      {"DWORD", tU32},     {"INT64", tI64},       {"BOOLEAN", tBool},   {"CHAR", tChar},
      {"ANSICHAR", tChar}, {"STRING", tStr},      {"ANSISTRING", tStr}, {"SINGLE", tSingle},
      {"DOUBLE", tDouble}, {"EXTENDED", tDouble}, {"REAL", tDouble}};
  for (const T& t : kT) Declare(t.n, t.n, SK::Type, 0)->type = t.t;
  auto c = [&](const char* n, TType* t, int64_t i, double f) {
    TSym* s = Declare(n, n, SK::Const, 0);
    s->type = t;
    s->cv.i = i;
    s->cv.f = f;
  };
  c("TRUE", tBool, 1, 0);
  c("FALSE", tBool, 0, 0);
  c("MAXINT", tI32, INT32_MAX, 0);
  c("PI", tDouble, 0, std::numbers::pi);
  for (const char* e :
       {"EXCEPTION", "EINTERROR", "EDIVBYZERO", "ERANGEERROR", "ECONVERTERROR", "ESTACKOVERFLOW",
        "EOUTOFMEMORY", "EMATHERROR", "EINVALIDOP", "EZERODIVIDE"})
    Declare(e, e, SK::ExcClass, 0)->excClass = ExcClassByName(e);
}

TNode* TCompiler::Impl::ParseBuiltin(int id, int pos, bool stmt) {
  if (id == B_EXIT || id == B_BREAK || id == B_CONTINUE || id == B_HALT)
    return ParseJumpBuiltin(id, pos, stmt);
  if (id == B_FORMAT) return ParseFormat(pos);
  if (id == B_STR) return ParseStr(pos, stmt);
  if ((id == B_HIGH || id == B_LOW || id == B_SIZEOF) && Is(TTok::LParen)) {
    if (TNode* r = ParseTypeQuery(id, pos)) return r;
  }
  const TBuiltinInfo& b = *BuiltinInfo(id);
  std::vector<TNode*> args = ParseArgs();
  if (args.size() < b.minArgs || args.size() > b.maxArgs) Error(pos, "Wrong number of parameters");
  // A set is a string only inside the machine.
  for (TNode* a : args)
    if (a->type->isSet && id != B_INCLUDE && id != B_EXCLUDE && id != B_SIZEOF)
      Error(a->pos, "Set not allowed here");
  CheckBuiltinArgs(b, args);
  TNode* r;
  if (b.result == R::Special) {
    r = BuiltinRule(id, pos, args);
  } else {
    TType* t = b.result == R::Void   ? tVoid
               : b.result == R::Str  ? tStr
               : b.result == R::I32  ? tI32
               : b.result == R::I64  ? tI64
               : b.result == R::Bool ? tBool
               : b.result == R::Char ? tChar
                                     : tDouble;
    r = Builtin1(id, t, pos, args);
  }
  if (!stmt && r->type == tVoid) Error(pos, "Procedure has no value");
  return r;
}

// Exit, Break, Continue and Halt: statements only.
TNode* TCompiler::Impl::ParseJumpBuiltin(int id, int pos, bool stmt) {
  if (!stmt) Error(pos, "Statement expected");
  if ((id == B_EXIT || id == B_HALT) && Is(TTok::LParen)) {
    Next();
    TNode* v = nullptr;
    if (!Is(TTok::RParen)) v = ParseExpr();
    Expect(TTok::RParen);
    if (v && id == B_HALT && v->type->k != TK::Int) Error(v->pos, "Integer expression expected");
    return Builtin1(id, tVoid, pos, v ? std::vector<TNode*>{v} : std::vector<TNode*>{});
  }
  return Builtin1(id, tVoid, pos, {});
}

TNode* TCompiler::Impl::ParseFormat(int pos) {
  Expect(TTok::LParen);
  TNode* f = Coerce(ParseExpr(), tStr, "parameter");
  Expect(TTok::Comma);
  Expect(TTok::LBrack);
  std::vector<TNode*> args{f};
  if (!Is(TTok::RBrack)) {
    for (;;) {
      TNode* a = ParseExpr();
      const TK k = a->type->k;
      if ((k != TK::Int && k != TK::Real && k != TK::Str && k != TK::Char) || a->type->isSet)
        Error(a->pos, "Invalid argument for Format");
      args.push_back(a);
      if (args.size() > 29) Error(a->pos, "Too many arguments for Format");
      if (!Accept(TTok::Comma)) break;
    }
  }
  Expect(TTok::RBrack);
  Expect(TTok::RParen);
  return Builtin1(B_FORMAT, tStr, pos, std::move(args));
}

// High(T), Low(T) and SizeOf(T) of a type name; nullptr (nothing read) when the argument
// is not a type name.
TNode* TCompiler::Impl::ParseTypeQuery(int id, int pos) {
  TLexer save = *lex;
  TToken saveTok = tok;
  Next();
  TSym* ts = Is(TTok::Ident) ? Lookup(tok.text) : nullptr;
  if (!ts || ts->k != SK::Type) {
    *lex = save;
    tok = saveTok;
    return nullptr;
  }
  Next();
  Expect(TTok::RParen);
  TType* t = ts->type;
  if (id == B_SIZEOF) {
    int align = 1;
    return IntConst(SizeOfType(t, align), pos, tI32);
  }
  const bool hi = id == B_HIGH;
  switch (t->k) {
    case TK::Int:
      if (t->isEnum) return IntConst(hi ? t->high : t->low, pos, t);
      return IntConst(hi ? IntMax(t->ik) : IntMin(t->ik), pos, t);
    case TK::Char:
      return IntConst(hi ? 255 : 0, pos, tChar);
    case TK::Bool:
      return IntConst(hi ? 1 : 0, pos, tBool);
    case TK::Arr:
      return IntConst(hi ? t->high : t->low, pos);
    default:
      Error(pos, "Ordinal type or array expected");
  }
}

// Str(x[:width[:decimals]], s): x as text into the string variable s.
TNode* TCompiler::Impl::ParseStr(int pos, bool stmt) {
  if (!stmt) Error(pos, "Procedure has no value");
  Expect(TTok::LParen);
  TNode* x = ParseExpr();
  if (x->type->k != TK::Int && x->type->k != TK::Real)
    Error(x->pos, "Integer or real expression expected");
  TNode* width = IntConst(-1, pos);
  TNode* decimals = IntConst(-1, pos);
  if (Accept(TTok::Colon)) {
    width = ParseExpr();
    if (width->type->k != TK::Int) Error(width->pos, "Integer expression expected");
    if (Accept(TTok::Colon)) {
      decimals = ParseExpr();
      if (decimals->type->k != TK::Int) Error(decimals->pos, "Integer expression expected");
      if (x->type->k != TK::Real) Error(decimals->pos, "Decimals only for real numbers");
    }
  }
  Expect(TTok::Comma);
  TNode* s = ParseExpr();
  if (s->type->k != TK::Str) Error(s->pos, "String variable expected");
  RequireVar(s, s->pos);
  Expect(TTok::RParen);
  if (x->type->k == TK::Int) return RtlCall(RTL_STR_INT, tVoid, pos, {x, width, s}, 1u << 2);
  const bool single = x->type->single;
  return RtlCall(RTL_STR_REAL, tVoid, pos, {x, width, decimals, IntConst(single ? 1 : 0, pos), s},
                 1u << 4);
}

void TCompiler::Impl::CheckBuiltinArgs(const TBuiltinInfo& b, std::vector<TNode*>& args) {
  for (size_t i = 0; i < args.size() && i < 3; ++i) {
    TNode*& a = args[i];
    switch (b.args[i]) {
      case A::Any:
        break;
      case A::Int:
        if (a->type->k != TK::Int) Error(a->pos, "Integer expression expected");
        break;
      case A::Real:
        if (a->type->k != TK::Int && a->type->k != TK::Real)
          Error(a->pos, "Real expression expected");
        a = ToReal(a);
        break;
      case A::Str:
        a = Coerce(a, tStr, "parameter");
        break;
      case A::Char:
        if (a->type->k != TK::Char) Error(a->pos, "Char expression expected");
        break;
      case A::Ordinal:
        if (!IsOrdinal(a->type)) Error(a->pos, "Ordinal expression expected");
        break;
      case A::OrdVar:
        if (!IsOrdinal(a->type)) Error(a->pos, "Ordinal variable expected");
        RequireVar(a, a->pos);
        break;
      case A::StrVar:
        if (a->type->k != TK::Str) Error(a->pos, "String variable expected");
        RequireVar(a, a->pos);
        break;
      case A::LenVar:
        if (a->type->k != TK::Str && a->type->k != TK::DynArr)
          Error(a->pos, "String or dynamic array variable expected");
        RequireVar(a, a->pos);
        break;
    }
  }
}

// The routines whose result (or folding) depends on their arguments.
TNode* TCompiler::Impl::BuiltinRule(int id, int pos, std::vector<TNode*>& args) {
  switch (id) {
    case B_INTTOSTR:
      break;
    case B_STRTOINTDEF:
      args[1] = Coerce(args[1], tI64);
      return Builtin1(id, tI32, pos, args);
    case B_FLOATTOSTR:
      // A Single prints with its own precision.
      if (args[0]->type->single) return RtlCall(RTL_FLOATTOSTR_SGL, tStr, pos, args);
      return Builtin1(id, tStr, pos, args);
    case B_LENGTH:
      if (args[0]->type->k == TK::Char) return IntConst(1, pos);
      if (args[0]->type->k == TK::Str) {
        if (IsConst(args[0])) return IntConst(static_cast<int64_t>(args[0]->cv.s.size()), pos);
      } else if (args[0]->type->k == TK::Arr) {
        return IntConst(args[0]->type->high - args[0]->type->low + 1, pos);
      } else if (args[0]->type->k != TK::DynArr) {
        Error(args[0]->pos, "String or array expected");
      }
      return Builtin1(id, tI32, pos, args);
    case B_HIGH:
    case B_LOW: {
      TType* t = args[0]->type;
      if (t->k == TK::Arr)
        return IntConst(id == B_HIGH ? t->high : t->low, pos,
                        t->low >= INT32_MIN && t->high <= INT32_MAX ? tI32 : tI64);
      if (t->k == TK::DynArr || t->k == TK::Str) {
        if (id == B_LOW) return IntConst(t->k == TK::Str ? 1 : 0, pos);
        return Builtin1(id, tI32, pos, args);
      }
      // An ordinal variable or expression: the bounds of its type.
      const bool hi = id == B_HIGH;
      if (t->k == TK::Int && t->isEnum) return IntConst(hi ? t->high : t->low, pos, t);
      if (t->k == TK::Int) return IntConst(hi ? IntMax(t->ik) : IntMin(t->ik), pos, t);
      if (t->k == TK::Char) return IntConst(hi ? 255 : 0, pos, tChar);
      if (t->k == TK::Bool) return IntConst(hi ? 1 : 0, pos, tBool);
      Error(args[0]->pos, "Array expected");
    }
    case B_CHR:
      if (IsConst(args[0])) return IntConst(static_cast<uint8_t>(args[0]->cv.i), pos, tChar);
      return Builtin1(id, tChar, pos, args);
    case B_ORD:
      if (IsConst(args[0])) return IntConst(args[0]->cv.i, pos);
      return Builtin1(id, args[0]->type->k == TK::Int && args[0]->type->ik == I64 ? tI64 : tI32,
                      pos, args);
    case B_ABS:
      if (args[0]->type->k == TK::Int) {
        if (IsConst(args[0]))
          return IntConst(args[0]->cv.i < 0
                              ? static_cast<int64_t>(0 - static_cast<uint64_t>(args[0]->cv.i))
                              : args[0]->cv.i,
                          pos);
        return Builtin1(id, args[0]->type->ik == I64 ? tI64 : tI32, pos, args);
      }
      if (args[0]->type->k != TK::Real) Error(args[0]->pos, "Real expression expected");
      return Builtin1(id, tDouble, pos, args);
    case B_SUCC:
    case B_PRED:
      // Of an enumeration: a value of it.
      return Builtin1(id,
                      args[0]->type->k == TK::Int && !args[0]->type->isEnum ? tI64 : args[0]->type,
                      pos, args);
    case B_SQR:
      if (args[0]->type->k != TK::Int && args[0]->type->k != TK::Real)
        Error(args[0]->pos, "Real expression expected");
      return MakeBinary(TTok::Star, args[0], args[0], pos);
    default:
      return BuiltinRuleMore(id, pos, args);
  }
  // IntToStr
  if (IsConst(args[0])) return StrConst(std::to_string(args[0]->cv.i), pos);
  return Builtin1(id, tStr, pos, args);
}

TNode* TCompiler::Impl::BuiltinRuleMore(int id, int pos, std::vector<TNode*>& args) {
  switch (id) {
    case B_COPY:
      return CopyRule(pos, args);
    case B_INCLUDE:
    case B_EXCLUDE:
      return SetIncludeRule(id, pos, args);
    case B_UPCASE:
      if (args[0]->type->k == TK::Char) return RtlCall(RTL_UPCASE, tChar, pos, args);
      if (args[0]->type->k != TK::Str) Error(args[0]->pos, "Char or string expected");
      return Builtin1(B_UPPERCASE, tStr, pos, args);
    case B_STRINGOFCHAR:
      return RtlCall(RTL_STRINGOFCHAR, tStr, pos, args);
    case B_POWER:
      return RtlCall(RTL_POWER, tDouble, pos, args);
    case B_MAX:
    case B_MIN:
      for (TNode* a : args)
        if (a->type->k != TK::Int && a->type->k != TK::Real)
          Error(a->pos, "Integer or real expression expected");
      if (args[0]->type->k == TK::Int && args[1]->type->k == TK::Int)
        return RtlCall(id == B_MAX ? RTL_MAXI : RTL_MINI, tI64, pos, args);
      args[0] = ToReal(args[0]);
      args[1] = ToReal(args[1]);
      return RtlCall(id == B_MAX ? RTL_MAXF : RTL_MINF, tDouble, pos, args);
    case B_CONCAT: {
      TNode* r = Coerce(args[0], tStr, "parameter");
      for (size_t i = 1; i < args.size(); ++i)
        r = MakeBinary(TTok::Plus, r, Coerce(args[i], tStr, "parameter"), pos);
      return r;
    }
    case B_BOOLTOSTR:
      if (args[0]->type->k != TK::Bool) Error(args[0]->pos, "Boolean expression expected");
      if (args.size() == 1) return RtlCall(RTL_BOOLTOSTR1, tStr, pos, args);
      if (args.size() == 2) {
        if (args[1]->type->k != TK::Bool) Error(args[1]->pos, "Boolean expression expected");
        return RtlCall(RTL_BOOLTOSTR2, tStr, pos, args);
      }
      args[1] = Coerce(args[1], tStr, "parameter");
      return RtlCall(RTL_BOOLTOSTR3, tStr, pos, args);
    case B_VAL: {
      TNode* v = args[1];
      TNode* code = args[2];
      RequireVar(v, v->pos);
      RequireVar(code, code->pos);
      if (code->type->k != TK::Int) Error(code->pos, "Integer variable expected");
      if (v->type->k == TK::Int)
        return RtlCall(RTL_VAL_INT, tVoid, pos, {args[0], v, code, IntConst(v->type->ik, pos)},
                       (1u << 1) | (1u << 2));
      if (v->type->k != TK::Real) Error(v->pos, "Integer or real variable expected");
      return RtlCall(RTL_VAL_REAL, tVoid, pos,
                     {args[0], v, code, IntConst(v->type->single ? 1 : 0, pos)},
                     (1u << 1) | (1u << 2));
    }
    case B_STRTOFLOAT:
      return RtlCall(RTL_STRTOFLOAT, tDouble, pos, args);
    case B_RANDOM:
      if (args.empty()) return RtlCall(RTL_RANDOMF, tDouble, pos, args);
      return RtlCall(RTL_RANDOMI, tI64, pos, args);
    case B_RANDOMIZE:
      return RtlCall(RTL_RANDOMIZE, tVoid, pos, args);
    case B_SIZEOF: {
      int align = 1;
      return IntConst(SizeOfType(args[0]->type, align), pos, tI32);
    }
    default:
      Error(pos, "Unknown routine");
  }
}

TNode* TCompiler::Impl::RtlCall(int fn, TType* t, int pos, std::vector<TNode*> args,
                                uint32_t byRef) {
  TNode* n = Builtin1(B_RTLCALL, t, pos, std::move(args));
  n->off = fn;
  n->cv.i = byRef;
  return n;
}

// Sizes as Free Pascal gives them on a 64-bit machine (strings and dynamic arrays are
// pointers; records align each field to its own size, and their size to the largest).
int TCompiler::Impl::SizeOfType(const TType* t, int& align) const {
  int size = 8;
  switch (t->k) {
    case TK::Int:
      size = t->ik == I8 || t->ik == U8     ? 1
             : t->ik == I16 || t->ik == U16 ? 2
             : t->ik == I64                 ? 8
                                            : 4;
      break;
    case TK::Bool:
    case TK::Char:
      size = 1;
      break;
    case TK::Real:
      size = t->single ? 4 : 8;
      break;
    case TK::Str:
      // Sets: as few bytes as their values need (1, 2 or 4), else 32; a string is a pointer.
      if (t->isSet) {
        const int bytes = static_cast<int>(std::max<int64_t>(t->high, 0) / 8 + 1);
        size = bytes <= 2 ? bytes : bytes <= 4 ? 4 : 32;
      }
      break;
    case TK::Arr: {
      const int e = SizeOfType(t->elem, align);
      const int64_t n = (t->high - t->low + 1) * e;
      return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
    }
    case TK::Rec: {
      int total = 0, maxAlign = 1;
      for (const auto& f : t->fields) {
        int a = 1;
        const int fieldSize = SizeOfType(f.type, a);
        total = (total + a - 1) / a * a + fieldSize;
        maxAlign = std::max(maxAlign, a);
      }
      align = maxAlign;
      return (total + maxAlign - 1) / maxAlign * maxAlign;
    }
    default:
      break;
  }
  align = size;
  return size;
}

int TCompiler::Impl::GenBuiltin(TNode* n, int want) {
  auto& a = n->args;
  auto dstStr = [&]() { return ManagedOk(want) ? want : NewStr(); };
  auto dstPlain = [&]() { return want >= 0 ? want : NewPlain(); };
  if (n->builtin == B_RTLCALL) return GenRtl(n, want);
  if (n->builtin == B_ARRCONS) return GenArrCons(n, want);
  if (const TBuiltinInfo* b = BuiltinInfo(n->builtin); b && b->op != 0) {
    // One instruction: op dst, arg (, opC).
    const int v = GenVal(a[0]);
    const int d = n->type->k == TK::Str ? dstStr() : dstPlain();
    Emit(b->op, d, v, b->opC);
    return d;
  }
  switch (n->builtin) {
    case B_STRTOINTDEF: {
      const int v = GenVal(a[0]);
      const int def = GenVal(a[1]);
      const int d = dstPlain();
      Emit(OP_S2ID, d, v, def);
      return d;
    }
    case B_FORMAT: {
      const int fmt = GenVal(a[0]);
      const int n1 = static_cast<int>(a.size()) - 1;
      std::vector<int> slots;
      for (int i = 0; i < n1; ++i) {
        TNode* x = a[static_cast<size_t>(i) + 1];
        if (x->type->k == TK::Str) {
          slots.push_back(GenVal(x));
        } else {
          const int s = NewPlain();
          GenVal(x, s);
          slots.push_back(s);
        }
      }
      // Arguments must be consecutive: copy them into a fresh run of plain slots.
      int first = 0;
      if (n1 > 0) {
        first = NewPlain();
        for (int i = 1; i < n1; ++i) NewPlain();
        for (int i = 0; i < n1; ++i) Emit(OP_MOV, first + i, slots[static_cast<size_t>(i)]);
      }
      uint64_t packed = static_cast<uint64_t>(n1);
      for (int i = 0; i < n1; ++i) {
        const TK k = a[static_cast<size_t>(i) + 1]->type->k;
        const uint64_t code = k == TK::Int ? 0 : k == TK::Real ? 1 : k == TK::Str ? 2 : 3;
        packed |= code << (6 + 2 * i);
      }
      const int d = dstStr();
      Emit(OP_FMT, d, fmt, first, IntIndex(static_cast<int64_t>(packed)));
      return d;
    }
    case B_LENGTH: {
      const int v = GenVal(a[0]);
      const int d = dstPlain();
      Emit(a[0]->type->k == TK::Str ? OP_SLEN : OP_ALEN, d, v);
      return d;
    }
    case B_HIGH: {
      const int v = GenVal(a[0]);
      const int d = dstPlain();
      Emit(a[0]->type->k == TK::Str ? OP_SLEN : OP_ALEN, d, v);
      if (a[0]->type->k != TK::Str) Emit(OP_SUBK, d, d, 1);
      return d;
    }
    case B_COPY: {
      const int s = GenVal(a[0]);
      const int i0 = NewPlain();
      const int i1 = NewPlain();
      GenVal(a[1], i0);
      GenVal(a[2], i1);
      const int d = dstStr();
      Emit(OP_COPYS, d, s, i0);
      return d;
    }
    case B_POS: {
      const int s1 = GenVal(a[0]);
      const int s2 = GenVal(a[1]);
      const int d = dstPlain();
      Emit(OP_POS, d, s1, s2);
      return d;
    }
    case B_CHR: {
      const int d = dstPlain();
      const int v = GenVal(a[0], d);
      Emit(OP_TU8, d, v);
      return d;
    }
    case B_ORD:
      return GenVal(a[0], want);
    case B_ABS: {
      const int v = GenVal(a[0]);
      const int d = dstPlain();
      if (n->type->k == TK::Real) {
        // |x| = x < 0 ? -x : x
        const int z = NewPlain();
        int64_t zero = 0;
        Emit(OP_LDK, z, 0, 0, IntIndex(zero));
        if (d != v) Emit(OP_MOV, d, v);
        const int j = Emit(OP_JFLE, z, v);
        Emit(OP_FNEG, d, v);
        Patch(j, Here());
      } else {
        Emit(n->type->ik == I64 ? OP_ABS : OP_ABS32, d, v);
      }
      return d;
    }
    case B_ODD: {
      const int v = GenVal(a[0]);
      const int d = dstPlain();
      const int one = NewPlain();
      Emit(OP_LDI, one, 0, 0, 1);
      Emit(OP_AND, d, v, one);
      return d;
    }
    case B_SUCC:
    case B_PRED: {
      const int v = GenVal(a[0]);
      const int d = dstPlain();
      Emit(n->builtin == B_SUCC ? OP_ADDK : OP_SUBK, d, v, 1);
      if (n->type->k != TK::Int) EmitTrunc(n->type, d, d);
      return d;
    }
    default:
      Error(n->pos, "Procedure has no value");
  }
}

// Builtin procedures used as statements.
void TCompiler::Impl::GenBuiltinStmt(TNode* n) {
  auto& a = n->args;
  switch (n->builtin) {
    case B_SETLENGTH: {
      const int len = GenVal(a[1]);
      const int p = AddrOf(GenLoc(a[0], false));
      if (a[0]->type->k == TK::Str)
        Emit(OP_SETLS, p, len);
      else
        Emit(OP_SETLA, p, len, 0, DescOf(a[0]->type));
      return;
    }
    case B_DELETE: {
      const int i0 = GenVal(a[1]);
      const int i1 = GenVal(a[2]);
      const int p = AddrOf(GenLoc(a[0], false));
      Emit(OP_DELS, p, i0, i1);
      return;
    }
    case B_INSERT: {
      const int s = GenVal(a[0]);
      const int i0 = GenVal(a[2]);
      const int p = AddrOf(GenLoc(a[1], false));
      Emit(OP_INSS, s, p, i0);
      return;
    }
    case B_INC:
    case B_DEC: {
      // x := x +/- n, in the variable's own type.
      TNode* x = a[0];
      TNode* amount = a.size() > 1 ? a[1] : IntConst(1, n->pos);
      TNode* sum;
      if (x->type->k == TK::Int) {
        sum = MakeBinary(n->builtin == B_INC ? TTok::Plus : TTok::Minus, x, amount, n->pos);
      } else {
        // Char / Boolean: arithmetic on the ordinal value.
        TNode* ord = NewNode(NK::Conv, tI64, n->pos);
        ord->conv = Conv::Trunc;
        ord->off = 1;
        ord->a = x;
        sum = MakeBinary(n->builtin == B_INC ? TTok::Plus : TTok::Minus, ord, amount, n->pos);
        TNode* back = NewNode(NK::Conv, x->type, n->pos);
        back->conv = Conv::Trunc;
        back->a = sum;
        sum = back;
      }
      GenAssign(x, sum, n->pos);
      return;
    }
    case B_SLEEP: {
      const int v = GenVal(a[0]);
      Emit(OP_SLEEP, v);
      return;
    }
    case B_HALT:
      if (a.empty()) {
        Emit(OP_HALT);
      } else {
        const int v = NewPlain();
        GenVal(a[0], v);
        Emit(OP_HALTC, v);
      }
      return;
    case B_RTLCALL:
      GenRtl(n, -1);
      return;
    case B_EXIT:
      if (!a.empty()) {
        if (!fs->decl || !fs->decl->result) Error(n->pos, "Exit with a value outside a function");
        GenAssignResult(a[0], n->pos);
      }
      GenJumpOut(0, n->pos);
      return;
    case B_BREAK:
    case B_CONTINUE:
      if (fs->loops.empty())
        Error(n->pos,
              std::string(n->builtin == B_BREAK ? "Break" : "Continue") + " outside a loop");
      GenJumpOut(n->builtin == B_BREAK ? 1 : 2, n->pos);
      return;
    default:
      // A function used as a statement: evaluate and drop.
      GenVal(n);
      return;
  }
}

// A run-time library call: the arguments in consecutive slots (variables by address).
int TCompiler::Impl::GenRtl(TNode* n, int want) {
  auto& a = n->args;
  const uint32_t byRef = static_cast<uint32_t>(n->cv.i);
  std::vector<int> slots;
  for (size_t i = 0; i < a.size(); ++i) {
    TNode* x = a[i];
    if (byRef & (1u << i)) {
      slots.push_back(AddrOf(GenLoc(x, false)));
    } else if (x->type->k == TK::Str || x->type->k == TK::DynArr) {
      slots.push_back(GenVal(x));
    } else if (x->type->k == TK::Arr) {
      slots.push_back(ArrPtr(GenLoc(x, true), true));
    } else {
      const int s = NewPlain();
      GenVal(x, s);
      slots.push_back(s);
    }
  }
  int first = 0;
  if (!a.empty()) {
    first = NewPlain();
    for (size_t i = 1; i < a.size(); ++i) NewPlain();
    for (size_t i = 0; i < a.size(); ++i) Emit(OP_MOV, first + static_cast<int>(i), slots[i]);
  }
  const int d = n->type->k == TK::Str      ? (ManagedOk(want) ? want : NewStr())
                : n->type->k == TK::DynArr ? (ManagedOk(want) ? want : NewArr())
                : want >= 0                ? want
                                           : NewPlain();
  Emit(OP_RTL, d, first, static_cast<int>(a.size()), n->off);
  return d;
}

}  // namespace script::engine
