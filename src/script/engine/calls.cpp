// The code of calls (script routines and host routines) and of assignments.
#include "script/engine/compiler_impl.h"

namespace script::engine {

// Passes a value for a parameter of type t into call slot dst.
void TCompiler::Impl::GenArgValue(TNode* a, TType* t, int dst) {
  if (t->k == TK::Str) {
    const int v = GenVal(a);
    Emit(IsStrTemp(v) ? OP_MOVSI : OP_CPYSI, dst, v);
  } else if (t->k == TK::DynArr) {
    const int v = GenVal(a);
    Emit(IsArrTemp(v) ? OP_MOVAI : OP_CPYAI, dst, v);
  } else if (IsCompound(t)) {
    const int srcp = AddrOf(GenLoc(a, true));
    const int dp = NewPlain();
    Emit(OP_ADDRL, dp, 0, 0, dst);
    Emit(OP_CPYVI, dp, srcp, 0, LayoutOf(t));
    if (a->k == NK::Call && mod.layouts[static_cast<size_t>(LayoutOf(t))].managed)
      Emit(OP_RELV, srcp, 0, 0, LayoutOf(t));
  } else {
    GenVal(a, dst);
  }
}

// Returns the slot of the result (the call's base slot for compound results when
// compoundLoc; a temporary or want otherwise).
int TCompiler::Impl::GenCall(TNode* n, int want, bool compoundLoc) {
  TFuncDecl* f = n->fn;
  const bool nested = !f->host && f->level >= 2;
  const int nslots = f->host ? 1 + static_cast<int>(f->params.size())
                             : f->resultSlots + f->paramSlots + (nested ? 1 : 0);
  const int base = NewCall(std::max(nslots, 1));
  for (size_t i = 0; i < f->params.size(); ++i) {
    const TParam& p = f->params[i];
    const int dst = base + (f->host ? 1 + static_cast<int>(i) : f->resultSlots + p.off);
    TNode* a = n->args[i];
    if (p.byRef) {
      if (!IsLvalue(a) && a->k != NK::Call) Error(a->pos, "Variable required");
      const int mark = curPos;
      curPos = a->pos;
      AddrOf(GenLoc(a, true), dst);
      curPos = mark;
    } else {
      GenArgValue(a, p.type, dst);
    }
  }
  curPos = n->pos;
  if (nested) {
    // The frame of the routine around the callee.
    const int link = base + f->linkSlot;
    if (fs->level == f->level - 1)
      Emit(OP_ADDRL, link, 0, 0, 0);
    else
      Emit(OP_MOV, link, FramePtr(f->level - 1));
  }
  if (f->host) {
    Emit(OP_CALLH, base, 0, 0, ImportIndex(f));
  } else {
    Emit(OP_CALL, base, 0, 0, f->index);
  }
  TType* t = f->result;
  if (!t) return base;
  if (IsCompound(t)) {
    if (compoundLoc) return base;
    Error(n->pos, "Record or array value not allowed here");
  }
  if (t->k == TK::Str) {
    const int d = ManagedOk(want) ? want : NewStr();
    Emit(OP_MOVSM, d, base);
    return d;
  }
  if (t->k == TK::DynArr) {
    const int d = ManagedOk(want) ? want : NewArr();
    Emit(OP_MOVAM, d, base);
    return d;
  }
  if (want >= 0 && want != base) {
    Emit(OP_MOV, want, base);
    return want;
  }
  return base;
}

int TCompiler::Impl::ImportIndex(TFuncDecl* f) {
  if (f->index >= 0) return f->index;
  TImportInfo im;
  im.name = f->name;
  im.decl = f->decl;
  im.params = f->hostParams;
  im.result = f->hostResult;
  mod.imports.push_back(std::move(im));
  f->index = static_cast<int>(mod.imports.size()) - 1;
  return f->index;
}

// kind 0: exit, 1: break, 2: continue. Leaves the try blocks in between.
void TCompiler::Impl::GenJumpOut(int kind, int pos) {
  (void)pos;
  const size_t stop = kind == 0 ? 0 : fs->loops.back().tryDepth;
  for (size_t i = fs->tries.size(); i > stop; --i) {
    TTry& t = fs->tries[i - 1];
    switch (t.kind) {
      case TTry::ExceptBody:  // 'except' or 'finally' is not known yet: patched there
      case TTry::FinallyBody:
        t.finCalls.push_back(Emit(OP_POPH));
        break;
      case TTry::InExcept:
        Emit(OP_ENDEXC);
        break;
      case TTry::InFinally:
        Emit(OP_POPFIN);
        break;
    }
  }
  const int j = Emit(OP_JMP);
  if (kind == 0)
    fs->exitPatches.push_back(j);
  else if (kind == 1)
    fs->loops.back().breaks.push_back(j);
  else
    fs->loops.back().continues.push_back(j);
}

void TCompiler::Impl::GenAssign(TNode* lhs, TNode* rhs, int pos) {
  curPos = pos;
  TType* t = lhs->type;
  if (lhs->k == NK::Var && lhs->sym->st == TStorage::Local && lhs->sym->slot == 0 && fs->decl &&
      fs->decl->result && lhs->sym->name == "RESULT")
    fs->resultSet = true;
  // s[i] := c
  if (lhs->k == NK::Index && lhs->a->type->k == TK::Str) {
    TNode* v = Coerce(rhs, tChar);
    const int cv = GenVal(v);
    const int ix = GenVal(lhs->b);
    const int p = AddrOf(GenLoc(lhs->a, false));
    Emit(OP_STCH, p, ix, cv);
    return;
  }
  if (IsCompound(t)) {
    if (!SameType(t, rhs->type))
      Error(pos, "Incompatible types in assignment: got '" + TypeName(rhs->type) + "', expected '" +
                     TypeName(t) + "'");
    const int srcp = AddrOf(GenLoc(rhs, true));
    const int dst = AddrOf(GenLoc(lhs, false));
    const int lay = LayoutOf(t);
    Emit(OP_CPYV, dst, srcp, 0, lay);
    if (rhs->k == NK::Call && mod.layouts[static_cast<size_t>(lay)].managed)
      Emit(OP_RELV, srcp, 0, 0, lay);
    return;
  }
  if (t->k == TK::DynArr) {
    if (!SameType(t, rhs->type))
      if (TNode* c = CoerceToDynArr(rhs, t)) rhs = c;
    if (!SameType(t, rhs->type))
      Error(pos, "Incompatible types in assignment: got '" + TypeName(rhs->type) + "', expected '" +
                     TypeName(t) + "'");
  } else {
    rhs = Coerce(rhs, t);
  }
  // s := s + a + b ...: append in place.
  if (t->k == TK::Str && lhs->k == NK::Var && rhs->k == NK::Binary && rhs->op == TTok::Plus) {
    std::vector<TNode*> parts;
    TNode* x = rhs;
    while (x->k == NK::Binary && x->op == TTok::Plus && x->type->k == TK::Str) {
      parts.push_back(x->b);
      x = x->a;
    }
    if (x->k == NK::Var && x->sym == lhs->sym) {
      std::reverse(parts.begin(), parts.end());
      std::vector<std::pair<int, bool>> vals;
      for (TNode* p : parts) {
        TNode* q = p;
        if (q->k == NK::Conv && q->conv == Conv::CharToStr) q = q->a;
        vals.emplace_back(GenVal(q), q->type->k == TK::Char);
      }
      TLoc l = VarLoc(lhs->sym);
      if (l.k == TLoc::Slot) {
        for (auto [v, isChar] : vals) Emit(isChar ? OP_APPC : OP_APP, l.slot, v);
      } else {
        const int p = AddrOf(l);
        for (auto [v, isChar] : vals) Emit(isChar ? OP_APPRC : OP_APPR, p, v, 0);
      }
      return;
    }
  }
  // a[i] := v for arrays of one-slot elements.
  if (lhs->k == NK::Index && !IsCompound(t)) {
    const int v = GenVal(rhs);
    const int ix = GenVal(lhs->b);
    const int arr = ArrPtr(GenLoc(lhs->a, false), false);
    Emit(t->k == TK::Str ? OP_STES : (t->k == TK::DynArr ? OP_STEA : OP_STE), v, arr, ix);
    return;
  }
  if (lhs->k == NK::Var) {
    TLoc l = VarLoc(lhs->sym);
    if (l.k == TLoc::Slot) {
      GenInto(rhs, l.slot, t);
      return;
    }
  }
  const int v = GenVal(rhs);
  TLoc l = GenLoc(lhs, false);
  StoreLoc(l, t, v);
}

// Generates rhs straight into a variable slot of type t.
void TCompiler::Impl::GenInto(TNode* rhs, int slot, TType* t) {
  if (t->k == TK::Int && t->ik == I32) {
    TNode* x = rhs;
    if (x->k == NK::Conv && x->conv == Conv::Trunc && x->off == 0) x = x->a;
    if (x->k == NK::Binary && x->type->k == TK::Int &&
        (x->op == TTok::Plus || x->op == TTok::Minus || x->op == TTok::Star ||
         x->op == TTok::kDiv || x->op == TTok::kMod)) {
      GenBinary(x, slot, true);
      return;
    }
  }
  const int v = GenVal(rhs, slot);
  if (v != slot) StoreLoc(TLoc{TLoc::Slot, slot, 0}, t, v);
}

}  // namespace script::engine
