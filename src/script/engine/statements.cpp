// Statements.
#include "script/engine/compiler_impl.h"

namespace script::engine {

void TCompiler::Impl::ParseStatement() {
  TDepth g(this);
  const TTempMark mark = Mark();
  curPos = tok.offset;
  switch (tok.kind) {
    case TTok::kBegin:
      Next();
      ParseStatementList(TTok::kEnd);
      Expect(TTok::kEnd);
      break;
    case TTok::kIf:
      ParseIf();
      break;
    case TTok::kWhile:
      ParseWhile();
      break;
    case TTok::kRepeat:
      ParseRepeat();
      break;
    case TTok::kFor:
      ParseFor();
      break;
    case TTok::kCase:
      ParseCase();
      break;
    case TTok::kTry:
      ParseTry();
      break;
    case TTok::kRaise:
      ParseRaise();
      break;
    case TTok::Ident:
      ParseSimpleStatement();
      break;
    case TTok::kWith:
      ParseWith();
      break;
    case TTok::kGoto:
      Error("'goto' is not supported");
    default:
      break;  // empty statement
  }
  Release(mark);
}

void TCompiler::Impl::ParseSimpleStatement() {
  const int pos = tok.offset;
  // Assignment to the function name = assignment to Result.
  if (fs->decl && fs->decl->result && tok.text == fs->decl->name) {
    TLexer save = *lex;
    TToken saveTok = tok;
    Next();
    if (Is(TTok::Assign)) {
      Next();
      TNode* v = ParseExpr();
      GenAssignResult(v, pos);
      return;
    }
    *lex = save;
    tok = saveTok;
  }
  TNode* d = ParseDesignator(true);
  if (!d) return;
  if (Is(TTok::Assign)) {
    Next();
    if (!IsLvalue(d)) {
      if (d->k == NK::Var && d->sym->isConst) Error(pos, "Can't assign to '" + d->sym->orig + "'");
      if (!(d->k == NK::Index && d->a->type->k == TK::Str && IsLvalue(d->a)))
        Error(pos, "Left side cannot be assigned to");
    }
    d->sym ? (void)0 : (void)0;
    TNode* v = ParseExpr();
    GenAssign(d, v, pos);
    return;
  }
  if (d->k != NK::Call) Error(pos, "Illegal expression: statement expected");
  curPos = pos;
  if (d->builtin) {
    GenBuiltinStmt(d);
  } else {
    const int base = GenCall(d, -1, true);
    // Drop a result that holds references.
    TType* t = d->fn->result;
    if (t && IsCompound(t) && mod.layouts[static_cast<size_t>(LayoutOf(t))].managed) {
      const int p = NewPlain();
      Emit(OP_ADDRL, p, 0, 0, base);
      Emit(OP_RELV, p, 0, 0, LayoutOf(t));
    }
  }
}

void TCompiler::Impl::ParseIf() {
  Next();
  TNode* c = ParseBoolExpr();
  Expect(TTok::kThen);
  std::vector<int> toElse;
  {
    const TTempMark m = Mark();
    GenJump(c, false, toElse);
    Release(m);
  }
  ParseStatement();
  if (Accept(TTok::kElse)) {
    const int j = Emit(OP_JMP);
    PatchAll(toElse, Here());
    ParseStatement();
    Patch(j, Here());
  } else {
    PatchAll(toElse, Here());
  }
}

void TCompiler::Impl::ParseWhile() {
  const int pos = tok.offset;
  Next();
  const int top = Here();
  TNode* c = ParseBoolExpr();
  Expect(TTok::kDo);
  std::vector<int> toEnd;
  curPos = pos;
  {
    const TTempMark m = Mark();
    GenJump(c, false, toEnd);
    Release(m);
  }
  BeginLoop();
  ParseStatement();
  curPos = pos;
  PatchAll(fs->loops.back().continues, Here());
  Emit(OP_LOOP, 0, 0, 0, top);
  PatchAll(toEnd, Here());
  PatchAll(fs->loops.back().breaks, Here());
  fs->loops.pop_back();
}

void TCompiler::Impl::ParseRepeat() {
  const int pos = tok.offset;
  Next();
  const int top = Here();
  BeginLoop();
  ParseStatementList(TTok::kUntil);
  Expect(TTok::kUntil);
  PatchAll(fs->loops.back().continues, Here());
  TNode* c = ParseBoolExpr();
  curPos = pos;
  std::vector<int> toEnd;
  {
    const TTempMark m = Mark();
    GenJump(c, true, toEnd);
    Release(m);
  }
  Emit(OP_LOOP, 0, 0, 0, top);
  PatchAll(toEnd, Here());
  PatchAll(fs->loops.back().breaks, Here());
  fs->loops.pop_back();
}

void TCompiler::Impl::ParseFor() {
  const int pos = tok.offset;
  Next();
  const int vpos = tok.offset;
  const std::string name = ExpectIdent();
  TSym* v = Lookup(name);
  if (!v || v->k != SK::Var) Error(vpos, "Unknown identifier '" + prevTok.orig + "'");
  if (!IsOrdinal(v->type)) Error(vpos, "Ordinal type expected for the loop counter");
  TLoc l = VarLoc(v);
  if (l.k != TLoc::Slot || v->isConst) Error(vpos, "Illegal counter variable");
  v->used = true;
  Expect(TTok::Assign);
  TNode* from = Coerce(ParseExpr(), v->type);
  bool down = false;
  if (Accept(TTok::kDownto))
    down = true;
  else
    Expect(TTok::kTo);
  TNode* to = Coerce(ParseExpr(), v->type);
  Expect(TTok::kDo);
  curPos = pos;
  // The limit lives in a temporary for the whole loop.
  const int lim = NewPlain();
  GenVal(from, l.slot);
  GenVal(to, lim);
  std::vector<int> skip;
  skip.push_back(Emit(down ? OP_JLT : OP_JLT, down ? l.slot : lim, down ? lim : l.slot));
  const int top = Here();
  BeginLoop();
  v->isConst = true;
  ParseStatement();
  v->isConst = false;
  curPos = pos;
  PatchAll(fs->loops.back().continues, Here());
  Emit(down ? OP_FORD : OP_FORI, l.slot, lim, 0, top);
  PatchAll(skip, Here());
  PatchAll(fs->loops.back().breaks, Here());
  fs->loops.pop_back();
}

void TCompiler::Impl::ParseCase() {
  const int pos = tok.offset;
  Next();
  TNode* sel = ParseExpr();
  if (!IsOrdinal(sel->type) && (sel->type->k != TK::Str || sel->type->isSet))
    Error(pos, "Ordinal expression expected");
  const bool isStr = sel->type->k == TK::Str;
  Expect(TTok::kOf);
  curPos = pos;
  int s;
  if (isStr) {
    s = NewStr();
    GenVal(sel, s);
  } else {
    s = NewPlain();
    GenVal(sel, s);
  }
  std::vector<int> toEnd;
  std::vector<std::pair<int64_t, int64_t>> seen;
  while (!Is(TTok::kElse) && !Is(TTok::kEnd)) {
    std::vector<int> toBody;
    for (;;) {
      const int lpos = tok.offset;
      TNode* lo = ParseExpr();
      TNode* hi = nullptr;
      if (Accept(TTok::DotDot)) hi = ParseExpr();
      if (!IsConst(lo) || (hi && !IsConst(hi))) Error(lpos, "Constant expression expected");
      if (isStr) {
        lo = Coerce(lo, tStr);
        if (hi) Error(lpos, "Ranges are not allowed for strings");
        const int k = NewStr();
        Emit(OP_LDKS, k, 0, 0, StrIndex(lo->cv.s));
        const int b = NewPlain();
        Emit(OP_SEQ, b, s, k);
        toBody.push_back(Emit(OP_JT, b));
      } else {
        lo = Coerce(lo, sel->type->k == TK::Int ? tI64 : sel->type);
        if (hi) hi = Coerce(hi, sel->type->k == TK::Int ? tI64 : sel->type);
        const int64_t a = lo->cv.i, b = hi ? hi->cv.i : lo->cv.i;
        for (auto [x, y] : seen)
          if (a <= y && b >= x) Error(lpos, "Duplicate case label");
        seen.emplace_back(a, b);
        auto k32 = [&](int64_t v, uint16_t op, std::vector<int>& out) {
          if (v >= INT32_MIN && v <= INT32_MAX) {
            const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v));
            out.push_back(Emit(op, s, static_cast<int>(u & 0xFFFF), static_cast<int>(u >> 16)));
          } else {
            const int t = NewPlain();
            Emit(OP_LDK, t, 0, 0, IntIndex(v));
            const uint16_t o2 = op == OP_JEQK ? OP_JEQ : op == OP_JLTK ? OP_JLT : OP_JLE;
            if (op == OP_JGTK)
              out.push_back(Emit(OP_JLT, t, s));
            else
              out.push_back(Emit(o2, s, t));
          }
        };
        if (!hi) {
          k32(a, OP_JEQK, toBody);
        } else {
          std::vector<int> skip;
          k32(a, OP_JLTK, skip);
          k32(b, OP_JLEK, toBody);
          PatchAll(skip, Here());
        }
      }
      if (!Accept(TTok::Comma)) break;
    }
    Expect(TTok::Colon);
    const int next = Emit(OP_JMP);
    PatchAll(toBody, Here());
    ParseStatement();
    toEnd.push_back(Emit(OP_JMP));
    Patch(next, Here());
    if (!Accept(TTok::Semi)) break;
  }
  if (Accept(TTok::kElse)) {
    ParseStatementList(TTok::kEnd);
  }
  Expect(TTok::kEnd);
  PatchAll(toEnd, Here());
}

void TCompiler::Impl::ParseTry() {
  const int pos = tok.offset;
  Next();
  const int tryAt = Emit(OP_TRY);
  fs->tries.push_back(TTry{TTry::ExceptBody, {}});
  ParseStatementList(TTok::kExcept, TTok::kFinally);
  curPos = pos;
  if (Accept(TTok::kFinally)) {
    mod.code[static_cast<size_t>(tryAt)].op = OP_TRYF;
    fs->tries.back().kind = TTry::FinallyBody;
    Emit(OP_POPHF);
    const int fin = Here();
    Patch(tryAt, fin);
    for (int at : fs->tries.back().finCalls) {
      mod.code[static_cast<size_t>(at)].op = OP_CALLFIN;
      Patch(at, fin);
    }
    fs->tries.back().finCalls.clear();
    fs->tries.back().kind = TTry::InFinally;
    ParseStatementList(TTok::kEnd);
    Expect(TTok::kEnd);
    Emit(OP_ENDFIN);
    fs->tries.pop_back();
    return;
  }
  Expect(TTok::kExcept);
  fs->tries.back().finCalls.clear();  // they stay POPH
  Emit(OP_POPH);
  const int jEnd = Emit(OP_JMP);
  Patch(tryAt, Here());
  fs->tries.back().kind = TTry::InExcept;
  std::vector<int> toEnd;
  // "on" is no reserved word (On and Off are common names): only here does it start a
  // handler.
  auto isOn = [this] { return Is(TTok::Ident) && tok.text == "ON"; };
  if (isOn()) {
    const TTempMark m = Mark();
    const int idx = NewPlain();
    Emit(OP_EXCIDX, idx);
    while (isOn()) {
      Next();
      const int opos = tok.offset;
      std::string vname, vorig, cname;
      std::string first = ExpectIdent();
      std::string firstOrig = prevTok.orig;
      if (Accept(TTok::Colon)) {
        vname = first;
        vorig = firstOrig;
        cname = ExpectIdent();
      } else {
        cname = first;
      }
      TSym* cs = Lookup(cname);
      if (!cs || cs->k != SK::ExcClass) Error(opos, "Exception class expected");
      Expect(TTok::kDo);
      const int b = NewPlain();
      Emit(OP_EXCIS, b, idx, 0, cs->excClass);
      const int jNext = Emit(OP_JF, b);
      scopes.emplace_back();
      if (!vname.empty()) {
        TSym* ev = Declare(vname, vorig, SK::Var, opos);
        ev->isExcVar = true;
        ev->type = tExc;
        ev->slot = idx;
        ev->used = true;
      }
      ParseStatement();
      scopes.pop_back();
      Emit(OP_ENDEXC);
      toEnd.push_back(Emit(OP_JMP));
      Patch(jNext, Here());
      if (!Accept(TTok::Semi)) break;
    }
    if (Accept(TTok::kElse)) {
      ParseStatementList(TTok::kEnd);
      Emit(OP_ENDEXC);
      toEnd.push_back(Emit(OP_JMP));
    } else {
      Emit(OP_RERAISE);
    }
    (void)m;
  } else {
    ParseStatementList(TTok::kEnd);
    Emit(OP_ENDEXC);
  }
  Expect(TTok::kEnd);
  fs->tries.pop_back();
  PatchAll(toEnd, Here());
  Patch(jEnd, Here());
}

void TCompiler::Impl::ParseRaise() {
  const int pos = tok.offset;
  Next();
  curPos = pos;
  if (Is(TTok::Semi) || Is(TTok::kEnd) || Is(TTok::kElse) || Is(TTok::kUntil) ||
      Is(TTok::kExcept) || Is(TTok::kFinally)) {
    bool inExcept = false;
    for (auto& t : fs->tries)
      if (t.kind == TTry::InExcept) inExcept = true;
    if (!inExcept) Error(pos, "'raise' without an exception outside an except block");
    Emit(OP_RERAISE);
    return;
  }
  const int cpos = tok.offset;
  const std::string cname = ExpectIdent();
  TSym* cs = Lookup(cname);
  if (!cs || cs->k != SK::ExcClass) Error(cpos, "Exception class expected");
  Expect(TTok::Dot);
  const std::string ctor = ExpectIdent();
  TNode* msg;
  if (ctor == "CREATE") {
    Expect(TTok::LParen);
    msg = Coerce(ParseExpr(), tStr, "parameter");
    Expect(TTok::RParen);
  } else if (ctor == "CREATEFMT") {
    // Reuse Format's parser: CreateFmt(fmt, [args]).
    msg = ParseBuiltin(B_FORMAT, cpos, false);
  } else {
    Error(prevTok.offset, "Create or CreateFmt expected");
  }
  const int v = GenVal(msg);
  curPos = pos;
  TErrorCode code = TErrorCode::Exception;
  switch (cs->excClass) {
    case 2:
      code = TErrorCode::DivByZero;
      break;
    case 3:
      code = TErrorCode::RangeError;
      break;
    case 4:
      code = TErrorCode::ConvertError;
      break;
    case 5:
      code = TErrorCode::StackOverflow;
      break;
    case 6:
      code = TErrorCode::OutOfMemory;
      break;
    case 8:
      code = TErrorCode::InvalidOp;
      break;
    case 9:
      code = TErrorCode::ZeroDivide;
      break;
    default:
      break;
  }
  Emit(OP_RAISE, v, 0, 0, static_cast<int32_t>(code));
}

// with r1, r2 do statement: inside, the fields of the records are named directly (the
// innermost record first, before any other name).
void TCompiler::Impl::ParseWith() {
  Next();
  size_t count = 0;
  for (;;) {
    TNode* r = ParseExpr();
    if (r->type->k != TK::Rec) Error(r->pos, "Record expected");
    withRecords.push_back(WithTarget(r));
    ++count;
    if (!Accept(TTok::Comma)) break;
  }
  Expect(TTok::kDo);
  ParseStatement();
  withRecords.resize(withRecords.size() - count);
}

// A record selected by index (arr[i], a[i].r ...) is found once, when the statement starts:
// its address goes into a hidden local that the fields are reached through.
TNode* TCompiler::Impl::WithTarget(TNode* r) {
  bool indexed = false;
  for (TNode* x = r; x && x->k != NK::Var; x = x->a) {
    if (x->k == NK::Index) indexed = true;
    if (x->k != NK::Index && x->k != NK::Field) return WithValue(r);
  }
  if (!indexed) return r;
  syms.emplace_back();
  TSym* s = &syms.back();
  s->k = SK::Var;
  s->name = s->orig = "with";
  s->pos = r->pos;
  s->type = r->type;
  s->st = TStorage::Ref;
  s->level = fs->level;
  s->used = true;
  s->slot = AllocPlainLocal();
  const TTempMark m = Mark();
  const int savedPos = curPos;
  curPos = r->pos;
  AddrOf(GenLoc(r, false), s->slot);
  curPos = savedPos;
  Release(m);
  TNode* v = NewNode(NK::Var, r->type, r->pos);
  v->sym = s;
  return v;
}

// A record that is a value (a function's result): computed once, into a hidden local, so
// that each field named inside does not call the function again.
TNode* TCompiler::Impl::WithValue(TNode* r) {
  syms.emplace_back();
  TSym* s = &syms.back();
  s->k = SK::Var;
  s->name = s->orig = "with";
  s->pos = r->pos;
  s->type = r->type;
  s->st = TStorage::Local;
  s->level = fs->level;
  s->used = true;
  const int savedPos = curPos;
  curPos = r->pos;
  s->slot = AllocLocal(r->type);
  TNode* v = NewNode(NK::Var, r->type, r->pos);
  v->sym = s;
  GenAssign(v, r, r->pos);
  curPos = savedPos;
  return v;
}

TNode* TCompiler::Impl::WithField(const std::string& name, int pos) {
  for (auto it = withRecords.rbegin(); it != withRecords.rend(); ++it) {
    for (const auto& f : (*it)->type->fields) {
      if (f.name != name) continue;
      TNode* m = NewNode(NK::Field, f.type, pos);
      m->a = *it;
      m->off = f.off;
      SetDepth(m);
      return m;
    }
  }
  return nullptr;
}

}  // namespace script::engine
