// Declarations: constants, types, variables, routines and host routine texts.
#include "script/engine/compiler_impl.h"

namespace script::engine {

TType* TCompiler::Impl::ParseType() {
  TDepth g(this);
  const int pos = tok.offset;
  if (Accept(TTok::kPacked)) {
    if (!Is(TTok::kArray) && !Is(TTok::kRecord)) Error("'array' or 'record' expected");
  }
  if (Accept(TTok::kArray)) {
    if (Accept(TTok::kOf)) {
      TType* e = ParseType();
      TType* t = NewType(TK::DynArr);
      t->elem = e;
      t->managed = true;
      return t;
    }
    Expect(TTok::LBrack);
    std::vector<std::pair<int64_t, int64_t>> dims;
    for (;;) {
      const int dpos = tok.offset;
      int64_t lo, hi;
      if (TSym* ts = Is(TTok::Ident) ? Lookup(tok.text) : nullptr; ts && ts->k == SK::Type) {
        // array[TColor], array[Boolean], array[Byte]: the whole ordinal type.
        Next();
        if (!OrdinalBounds(ts->type, lo, hi)) Error(dpos, "Ordinal type expected");
        if (hi - lo >= 100000000) Error(dpos, "Array too large");
        dims.emplace_back(lo, hi);
        if (!Accept(TTok::Comma)) break;
        continue;
      }
      TNode* a = ParseSimple();
      if (Accept(TTok::DotDot)) {
        TNode* b = ParseSimple();
        if (!IsConst(a) || !IsConst(b) || !IsOrdinal(a->type) || !IsOrdinal(b->type))
          Error(dpos, "Constant ordinal bounds expected");
        lo = a->cv.i;
        hi = b->cv.i;
      } else if (a->k == NK::Const && false) {
        lo = hi = 0;
      } else {
        Error(dpos, "'..' expected");
      }
      if (hi < lo) Error(dpos, "Upper bound less than lower bound");
      if (hi - lo >= 100000000 || lo < INT32_MIN || hi > INT32_MAX) Error(dpos, "Array too large");
      dims.emplace_back(lo, hi);
      if (!Accept(TTok::Comma)) break;
    }
    Expect(TTok::RBrack);
    Expect(TTok::kOf);
    TType* e = ParseType();
    for (size_t i = dims.size(); i-- > 0;) {
      TType* t = NewType(TK::Arr);
      t->low = dims[i].first;
      t->high = dims[i].second;
      t->elem = e;
      t->managed = true;
      if ((t->high - t->low + 1) * e->slots > kMaxArrSlots) Error(pos, "Array too large");
      e = t;
    }
    return e;
  }
  if (Is(TTok::LParen)) return ParseEnumType();
  if (Accept(TTok::kSet)) {
    Expect(TTok::kOf);
    const int bpos = tok.offset;
    if (Is(TTok::Int) || Is(TTok::Str) || IsConstIdent()) {
      // set of 0..31, set of 'a'..'z', set of Red..Blue: the subrange's own bounds.
      TNode* a = ParseSimple();
      Expect(TTok::DotDot);
      TNode* b = ParseSimple();
      if (!IsConst(a) || !IsConst(b) || !IsOrdinal(a->type) || a->type->k != b->type->k)
        Error(bpos, "Constant bounds expected");
      if (a->cv.i < 0 || b->cv.i > 255 || b->cv.i < a->cv.i)
        Error(bpos, "Illegal type of set elements: values 0..255 only");
      TType* t = SetOf(a->type->k == TK::Int && !a->type->isEnum ? tU8 : a->type, bpos);
      t->low = a->cv.i;
      t->high = b->cv.i;
      return t;
    }
    return SetOf(ParseType(), bpos);
  }
  if (Accept(TTok::kRecord)) {
    TType* t = NewType(TK::Rec);
    t->slots = 0;
    while (!Is(TTok::kEnd)) {
      std::vector<std::pair<std::string, std::string>> names;
      std::vector<int> poss;
      for (;;) {
        poss.push_back(tok.offset);
        names.emplace_back(ExpectIdent(), prevTok.orig);
        if (!Accept(TTok::Comma)) break;
      }
      Expect(TTok::Colon);
      TType* ft = ParseType();
      for (size_t i = 0; i < names.size(); ++i) {
        for (auto& f : t->fields)
          if (f.name == names[i].first) Error(poss[i], "Duplicate field '" + names[i].second + "'");
        t->fields.push_back(TField{names[i].first, names[i].second, ft, t->slots});
        t->slots += ft->slots;
        if (ft->managed) t->managed = true;
        if (t->slots > 8000) Error(poss[i], "Record too large");
      }
      if (!Accept(TTok::Semi)) break;
    }
    Expect(TTok::kEnd);
    if (t->slots == 0) {
      t->slots = 1;  // an empty record still takes a slot
      t->fields.clear();
    }
    return t;
  }
  if (Is(TTok::Ident) && !IsConstIdent()) {
    const std::string name = ExpectIdent();
    TSym* s = Lookup(name);
    if (!s || s->k != SK::Type) {
      // Subrange of constants: lo..hi -> the integer type that holds it.
      Error(pos, "Type identifier expected but '" + prevTok.orig + "' found");
    }
    if (s->type == tStr && Accept(TTok::LBrack)) {  // string[n]: a string
      ParseExpr();
      Expect(TTok::RBrack);
    }
    return s->type;
  }
  if (Is(TTok::Int) || Is(TTok::Minus) || Is(TTok::Str) || Is(TTok::Ident)) {
    // A subrange of constants: lo..hi.
    TNode* a = ParseSimple();
    Expect(TTok::DotDot);
    TNode* b = ParseSimple();
    if (!IsConst(a) || !IsConst(b) || !IsOrdinal(a->type) || a->type->k != b->type->k ||
        a->type->isEnum != b->type->isEnum)
      Error(pos, "Constant bounds expected");
    const int64_t lo = a->cv.i, hi = b->cv.i;
    if (hi < lo) Error(pos, "Upper bound less than lower bound");
    if (a->type->k == TK::Char) return tChar;
    if (a->type->k == TK::Bool) return a->type;
    if (a->type->isEnum) {
      // Red..Blue: the enumeration's values, narrowed to the bounds (Low, High, sets).
      TType* t = NewType(TK::Int);
      *t = *a->type;
      t->low = lo;
      t->high = hi;
      return t;
    }
    for (TType* t : {tU8, tI8, tU16, tI16, tI32, tU32, tI64})
      if (lo >= IntMin(t->ik) && hi <= IntMax(t->ik)) return t;
    return tI64;
  }
  Error("Type expected but " + TokDesc() + " found");
}

// Whether the next token names a constant (so a type there is a subrange like Red..Blue).
bool TCompiler::Impl::IsConstIdent() {
  if (!Is(TTok::Ident)) return false;
  const TSym* s = Lookup(tok.text);
  return s && s->k == SK::Const;
}

// (Red, Green, Blue): an integer type whose values are named constants 0, 1, 2 ...
TType* TCompiler::Impl::ParseEnumType() {
  Expect(TTok::LParen);
  TType* t = NewType(TK::Int);
  t->isEnum = true;
  t->low = 0;
  int64_t n = 0;
  for (;;) {
    const int pos = tok.offset;
    const std::string name = ExpectIdent();
    TSym* s = Declare(name, prevTok.orig, SK::Const, pos);
    s->type = t;
    s->cv.i = n++;
    if (!Accept(TTok::Comma)) break;
  }
  Expect(TTok::RParen);
  t->high = n - 1;
  t->ik = n <= 256 ? U8 : n <= 65536 ? U16 : U32;
  return t;
}

bool TCompiler::Impl::OrdinalBounds(const TType* t, int64_t& lo, int64_t& hi) const {
  switch (t->k) {
    case TK::Int:
      lo = t->isEnum ? t->low : IntMin(t->ik);
      hi = t->isEnum ? t->high : IntMax(t->ik);
      return true;
    case TK::Char:
      lo = 0;
      hi = 255;
      return true;
    case TK::Bool:
      lo = 0;
      hi = 1;
      return true;
    default:
      return false;
  }
}

void TCompiler::Impl::ParseConstSection() {
  Next();
  while (Is(TTok::Ident)) {
    const int pos = tok.offset;
    const std::string name = ExpectIdent();
    const std::string orig = prevTok.orig;
    TType* t = nullptr;
    if (Accept(TTok::Colon)) t = ParseType();
    Expect(TTok::Eq);
    if (t && IsCompound(t)) {
      // A typed constant of an array or record type: a read-only global variable that
      // holds the value from the program's start.
      if (!fs || !fs->isMain) Error(pos, "Array and record constants only at program level");
      TSym* s = Declare(name, orig, SK::Var, pos);
      s->type = t;
      s->st = TStorage::Global;
      s->slot = AllocLocal(t);
      s->isConst = true;
      s->used = true;
      fs->locals.push_back(s);
      TNode* target = NewNode(NK::Var, t, pos);
      target->sym = s;
      ParseAggregate(target, t);
      Expect(TTok::Semi);
      continue;
    }
    TNode* v = ParseExpr();
    if (t) v = Coerce(v, t);
    if (!IsConst(v)) Error(pos, "Constant expression expected");
    TSym* s = Declare(name, orig, SK::Const, pos);
    s->type = v->type;
    s->cv = v->cv;
    Expect(TTok::Semi);
  }
}

void TCompiler::Impl::ParseAggregate(TNode* target, TType* t) {
  TDepth g(this);
  const int pos = tok.offset;
  if (t->k == TK::Arr) {
    Expect(TTok::LParen);
    for (int64_t i = t->low; i <= t->high; ++i) {
      TNode* el = NewNode(NK::Index, t->elem, tok.offset);
      el->a = target;
      el->b = IntConst(i, tok.offset);
      SetDepth(el);
      ParseAggregate(el, t->elem);
      if (i < t->high) {
        if (!Is(TTok::Comma))
          Error(std::to_string(t->high - t->low + 1) + " elements expected but " +
                std::to_string(i - t->low + 1) + " found");
        Next();
      }
    }
    if (!Is(TTok::RParen)) Error("')' expected: more elements than the array has");
    Next();
    return;
  }
  if (t->k == TK::Rec) {
    Expect(TTok::LParen);
    while (!Is(TTok::RParen)) {
      const int p2 = tok.offset;
      const std::string f = ExpectIdent();
      const TField* fld = nullptr;
      for (const auto& x : t->fields)
        if (x.name == f) fld = &x;
      if (!fld) Error(p2, "Unknown field '" + prevTok.orig + "'");
      Expect(TTok::Colon);
      TNode* m = NewNode(NK::Field, fld->type, p2);
      m->a = target;
      m->off = fld->off;
      SetDepth(m);
      ParseAggregate(m, fld->type);
      if (!Accept(TTok::Semi)) break;
    }
    Expect(TTok::RParen);
    return;
  }
  if (t->k == TK::DynArr) Error(pos, "Dynamic arrays cannot be constants");
  TNode* v = Coerce(ParseExpr(), t);
  if (!IsConst(v)) Error(v->pos, "Constant expression expected");
  elementInits.emplace_back(target, v);
}

void TCompiler::Impl::ParseTypeSection() {
  Next();
  while (Is(TTok::Ident)) {
    const int pos = tok.offset;
    const std::string name = ExpectIdent();
    const std::string orig = prevTok.orig;
    Expect(TTok::Eq);
    TType* t = ParseType();
    if (t->name.empty() && (t->k == TK::Rec || t->k == TK::Arr || t->k == TK::DynArr))
      t->name = orig;
    TSym* s = Declare(name, orig, SK::Type, pos);
    s->type = t;
    Expect(TTok::Semi);
  }
}

void TCompiler::Impl::ParseVarSection(bool global) {
  Next();
  while (Is(TTok::Ident)) {
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<int> poss;
    for (;;) {
      poss.push_back(tok.offset);
      names.emplace_back(ExpectIdent(), prevTok.orig);
      if (!Accept(TTok::Comma)) break;
    }
    Expect(TTok::Colon);
    TType* t = ParseType();
    TNode* init = nullptr;
    if (Accept(TTok::Eq)) {
      if (names.size() != 1) Error("Only one variable can be initialised");
      init = Coerce(ParseExpr(), t);
      if (!IsConst(init)) Error(init->pos, "Constant expression expected");
    }
    for (size_t i = 0; i < names.size(); ++i) {
      TSym* s = Declare(names[i].first, names[i].second, SK::Var, poss[i]);
      s->type = t;
      s->st = global ? TStorage::Global : TStorage::Local;
      const int savedPos = curPos;
      curPos = poss[i];
      s->slot = AllocLocal(t);
      curPos = savedPos;
      fs->locals.push_back(s);
      if (init) globalInits.emplace_back(s, init);
    }
    Expect(TTok::Semi);
  }
}

// Parameter list and result of a routine header (after the name).
void TCompiler::Impl::ParseParams(TFuncDecl* f, bool isFunc, bool hostDecl) {
  if (Accept(TTok::LParen)) {
    if (!Is(TTok::RParen)) {
      for (;;) {
        PMode mode = PMode::Value;
        if (Accept(TTok::kVar))
          mode = PMode::Var;
        else if (Accept(TTok::kConst))
          mode = PMode::Const;
        else if (Accept(TTok::kOut))
          mode = PMode::Out;
        std::vector<std::pair<std::string, std::string>> names;
        for (;;) {
          names.emplace_back(ExpectIdent(), prevTok.orig);
          if (!Accept(TTok::Comma)) break;
        }
        Expect(TTok::Colon);
        TType* t;
        const bool open = Is(TTok::kArray) && mode == PMode::Value && !hostDecl;
        if (Accept(TTok::kArray)) {
          Expect(TTok::kOf);
          TType* e = ParseType();
          t = NewType(TK::DynArr);
          t->elem = e;
          t->managed = true;
        } else {
          t = ParseType();
        }
        for (auto& [n, o] : names) {
          for (auto& p : f->params)
            if (p.name == n) Error(prevTok.offset, "Duplicate parameter '" + o + "'");
          TParam p;
          p.name = n;
          p.orig = o;
          p.type = t;
          p.mode = mode;
          p.open = open;
          p.byRef =
              mode == PMode::Var || mode == PMode::Out || (mode == PMode::Const && IsCompound(t));
          if (hostDecl) p.byRef = mode == PMode::Var || mode == PMode::Out;
          f->params.push_back(p);
        }
        if (!Accept(TTok::Semi)) break;
      }
    }
    Expect(TTok::RParen);
  }
  if (isFunc) {
    Expect(TTok::Colon);
    f->result = ParseType();
  }
  int off = 0;
  for (auto& p : f->params) {
    p.off = off;
    off += p.byRef ? 1 : p.type->slots;
  }
  f->paramSlots = off;
  f->resultSlots = f->result ? f->result->slots : 1;
}

void TCompiler::Impl::ParseRoutine() {
  const bool isFunc = Is(TTok::kFunction);
  Next();
  const int pos = tok.offset;
  const std::string name = ExpectIdent();
  const std::string orig = prevTok.orig;
  funcs.emplace_back();
  TFuncDecl* f = &funcs.back();
  f->name = name;
  f->orig = orig;
  f->pos = pos;
  if (Is(TTok::Dot)) Error("Methods are not supported");
  ParseParams(f, isFunc, false);
  Expect(TTok::Semi);
  TSym* existing = scopes.back().count(name) ? scopes.back()[name] : nullptr;
  TFuncDecl* target = f;
  if (existing) {
    if (existing->k != SK::Func || existing->fn->defined)
      Error(pos, "Duplicate identifier '" + orig + "'");
    // Body of a forward declaration: the header may repeat the parameters or leave them out.
    TFuncDecl* fw = existing->fn;
    if (!(f->params.empty() && !f->result && !isFunc) && !SameSignature(fw, f))
      Error(pos, "Declaration of '" + orig + "' differs from its forward declaration");
    if ((fw->result != nullptr) != isFunc)
      Error(pos, "Declaration of '" + orig + "' differs from its forward declaration");
    target = fw;
  } else {
    TSym* s = Declare(name, orig, SK::Func, pos);
    s->fn = f;
    f->index = static_cast<int>(mod.funcs.size());
    mod.funcs.emplace_back();
    mod.funcs.back().name = orig;
  }
  if (Accept(TTok::kForward)) {
    if (existing) Error(pos, "Duplicate forward declaration of '" + orig + "'");
    if (fs && !fs->isMain) Error(pos, "Forward declarations only at program level");
    Expect(TTok::Semi);
    return;
  }
  target->defined = true;
  CompileBody(target);
  Expect(TTok::Semi);
}

void TCompiler::Impl::CompileBody(TFuncDecl* f) {
  TFuncState* outer = fs;
  TFuncState st;
  st.outer = outer;
  st.level = outer ? outer->level + 1 : 1;
  if (st.level > 32) Error("Routines nested too deep");
  f->level = st.level;
  BeginRoutine(st, f);
  scopes.emplace_back();
  // Result and parameters.
  const int rs = f->resultSlots;
  if (f->result) {
    TSym* r = Declare("RESULT", "Result", SK::Var, f->pos);
    r->type = f->result;
    r->st = TStorage::Local;
    r->slot = AllocLocal(f->result);
    r->isParam = true;
  } else {
    AllocPlainLocal();
  }
  (void)rs;
  for (auto& p : f->params) {
    TSym* s = Declare(p.name, p.orig, SK::Var, f->pos);
    s->type = p.type;
    s->isParam = true;
    s->isConst = p.mode == PMode::Const;
    if (p.byRef) {
      s->st = TStorage::Ref;
      s->slot = AllocPlainLocal();
    } else {
      s->st = TStorage::Local;
      s->slot = AllocLocal(p.type);
    }
  }
  if (st.level >= 2) {
    st.linkSlot = AllocPlainLocal();
    f->linkSlot = st.linkSlot;
    if (st.linkSlot != f->resultSlots + f->paramSlots) Error(f->pos, "Internal error: frame link");
  }
  const uint32_t paramEnd = static_cast<uint32_t>(st.nLocals);
  // Local declarations.
  for (;;) {
    if (Is(TTok::kVar))
      ParseVarSection(false);
    else if (Is(TTok::kConst))
      ParseConstSection();
    else if (Is(TTok::kType))
      ParseTypeSection();
    else if (Is(TTok::kProcedure) || Is(TTok::kFunction))
      ParseRoutine();  // its code comes before this routine's own
    else
      break;
  }
  st.entry = static_cast<uint32_t>(mod.code.size());
  if (!Is(TTok::kBegin)) Error("'begin' expected but " + TokDesc() + " found");
  Next();
  ParseStatementList(TTok::kEnd);
  curPos = tok.offset;
  Expect(TTok::kEnd);
  PatchAll(st.exitPatches, Here());
  if (f->result && !st.resultSet)
    AddMessage(TMessageKind::Warning, f->pos,
               "Function result of '" + f->orig + "' might not be set");
  EndRoutine(st, f->index, f->orig, f->pos, static_cast<uint32_t>(f->resultSlots), paramEnd);
  scopes.pop_back();
  fs = outer;
}

bool TCompiler::Impl::HostTypeOf(const TType* t, uint8_t& out) {
  switch (t->k) {
    case TK::Int: {
      static const uint8_t m[] = {HT_I8, HT_U8, HT_I16, HT_U16, HT_I32, HT_U32, HT_I64};
      out = m[t->ik];
      return true;
    }
    case TK::Bool:
      out = HT_BOOL;
      return true;
    case TK::Char:
      out = HT_CHAR;
      return true;
    case TK::Str:
      out = HT_STR;
      return !t->isSet;
    case TK::Real:
      out = t->single ? HT_F32 : HT_F64;
      return true;
    default:
      return false;
  }
}

// Parses a declaration text into a host routine (in its own small lexer).
TFuncDecl* TCompiler::Impl::ParseHostDecl(std::string_view text, std::string& err) {
  TLexer lx(text);
  TLexer* saveLex = lex;
  TToken saveTok = tok, savePrev = prevTok;
  std::string_view saveSrc = src;
  lex = &lx;
  TFuncDecl* result = nullptr;
  try {
    Next();
    const bool isFunc = Is(TTok::kFunction);
    if (!isFunc && !Is(TTok::kProcedure)) Error("'procedure' or 'function' expected");
    Next();
    funcs.emplace_back();
    TFuncDecl* f = &funcs.back();
    f->name = ExpectIdent();
    f->orig = prevTok.orig;
    f->host = true;
    f->decl = std::string(text);
    ParseParams(f, isFunc, true);
    Accept(TTok::Semi);
    if (!Is(TTok::Eof)) Error("End of declaration expected");
    for (auto& p : f->params) {
      THostParam hp;
      hp.byRef = p.byRef;
      if (p.type->k == TK::DynArr) {
        hp.type = HT_ARR;
        if (!HostTypeOf(p.type->elem, hp.elem)) Error("Unsupported parameter type");
      } else if (!HostTypeOf(p.type, hp.type)) {
        Error("Unsupported parameter type '" + TypeName(p.type) + "'");
      }
      f->hostParams.push_back(hp);
    }
    if (f->result && !HostTypeOf(f->result, f->hostResult)) Error("Unsupported result type");
    f->index = -1;
    result = f;
  } catch (const TCompileError& e) {
    err = e.msg;
  }
  lex = saveLex;
  tok = saveTok;
  prevTok = savePrev;
  src = saveSrc;
  return result;
}

bool TCompiler::Impl::AddRoutine(std::string_view text) {
  if (!inCallback) {
    preDeclared.emplace_back(text);
    std::string err;
    // Check it now so that the caller learns of a bad text at once.
    Impl probe;
    probe.MakeBasicTypes();
    probe.scopes.emplace_back();
    probe.DeclareBuiltins();
    if (!probe.ParseHostDecl(text, err)) {
      preDeclared.pop_back();
      AddMessage(TMessageKind::Error, 0, "Invalid declaration '" + std::string(text) + "': " + err);
      return false;
    }
    return true;
  }
  std::string err;
  TFuncDecl* f = ParseHostDecl(text, err);
  if (!f) {
    AddMessage(TMessageKind::Error, callbackPos,
               "Invalid declaration '" + std::string(text) + "': " + err);
    callbackError = true;
    return false;
  }
  if (scopes.back().count(f->name) && scopes.back()[f->name]->k == SK::Host) {
    AddMessage(TMessageKind::Error, callbackPos, "Duplicate identifier '" + f->orig + "'");
    callbackError = true;
    return false;
  }
  TSym* s = nullptr;
  syms.emplace_back();
  s = &syms.back();
  s->k = SK::Host;
  s->name = f->name;
  s->orig = f->orig;
  s->fn = f;
  scopes.back()[f->name] = s;
  return true;
}

bool TCompiler::Impl::AskUnit(const std::string& unit, int pos) {
  callbackPos = pos;
  callbackError = false;
  if (!callback) {
    if (unit == "SYSTEM") return true;
    return false;
  }
  inCallback = true;
  bool ok = false;
  try {
    ok = callback(*owner, unit);
  } catch (...) {
    ok = false;
  }
  inCallback = false;
  if (callbackError) ok = false;
  return ok;
}

}  // namespace script::engine
