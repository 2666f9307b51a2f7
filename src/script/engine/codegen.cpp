// Code emission and the code of expression values.
#include "script/engine/compiler_impl.h"

namespace script::engine {

int TCompiler::Impl::Emit(uint16_t op, int a, int b, int c, int32_t d) {
  TInstr in;
  in.op = op;
  in.a = static_cast<uint16_t>(a);
  in.b = static_cast<uint16_t>(b);
  in.c = static_cast<uint16_t>(c);
  in.d = d;
  mod.code.push_back(in);
  mod.pos.push_back(static_cast<uint32_t>(curPos));
  return static_cast<int>(mod.code.size()) - 1;
}

int TCompiler::Impl::AllocLocal(TType* t) {
  const int s = fs->nLocals;
  if (s + t->slots >= kPlainTag) Error(curPos, "Too many variables");
  fs->nLocals += t->slots;
  const TLayout& l = mod.layouts[static_cast<size_t>(LayoutOf(t))];
  for (size_t i = 0; i < l.kinds.size(); ++i) {
    fs->kinds.push_back(l.kinds[i]);
    fs->arrDesc.push_back(l.arrDesc[i]);
  }
  return s;
}

void TCompiler::Impl::EndRoutine(TFuncState& st, int modIndex, const std::string& name, int pos,
                                 uint32_t paramStart, uint32_t paramEnd) {
  Emit(OP_RET);
  const int P = st.plainMax, S = st.strMax, A = st.arrMax;
  const int L = st.nLocals;
  auto reloc = [&](int v) -> int {
    if (v < kPlainTag) return v;
    if (v < kStrTag) return L + (v - kPlainTag);
    if (v < kArrTag) return L + P + (v - kStrTag);
    if (v < kCallTag) return L + P + S + (v - kArrTag);
    return L + P + S + A + (v - kCallTag);
  };
  const int frame = L + P + S + A + st.callMax + 1;
  if (frame > 0xFFF0) Error(pos, "Routine too large");
  for (size_t i = st.entry; i < mod.code.size(); ++i) {
    TInstr& in = mod.code[i];
    const TOpInfo& oi = kOpInfo[in.op];
    if (oi.a == OK_S) in.a = static_cast<uint16_t>(reloc(in.a));
    if (oi.b == OK_S) in.b = static_cast<uint16_t>(reloc(in.b));
    if (oi.c == OK_S) in.c = static_cast<uint16_t>(reloc(in.c));
    if (oi.d == OK_S) in.d = reloc(in.d);
  }
  TLayout l;
  l.kinds = st.kinds;
  l.arrDesc = st.arrDesc;
  l.kinds.resize(static_cast<size_t>(L), TSlotKind::Plain);
  l.arrDesc.resize(static_cast<size_t>(L), -1);
  for (int i = 0; i < P; ++i) {
    l.kinds.push_back(TSlotKind::Plain);
    l.arrDesc.push_back(-1);
  }
  for (int i = 0; i < S; ++i) {
    l.kinds.push_back(TSlotKind::Str);
    l.arrDesc.push_back(-1);
  }
  for (int i = 0; i < A; ++i) {
    l.kinds.push_back(TSlotKind::DynArr);
    l.arrDesc.push_back(-1);
  }
  for (auto k : l.kinds)
    if (k != TSlotKind::Plain) l.managed = true;
  mod.layouts.push_back(std::move(l));
  TFuncInfo& fi = mod.funcs[static_cast<size_t>(modIndex)];
  fi.name = name;
  fi.entry = st.entry;
  fi.end = static_cast<uint32_t>(mod.code.size());
  fi.frameSize = static_cast<uint32_t>(frame);
  fi.paramStart = paramStart;
  fi.paramEnd = paramEnd;
  fi.managedEnd = static_cast<uint32_t>(L + P + S + A);
  fi.layout = static_cast<int32_t>(mod.layouts.size()) - 1;
  fi.srcPos = static_cast<uint32_t>(pos);
  // Hints for variables never used.
  for (TSym* s : st.locals)
    if (!s->used && !s->isParam && !s->isExcVar)
      AddMessage(TMessageKind::Hint, s->pos, "Variable '" + s->orig + "' never used");
}

TLoc TCompiler::Impl::VarLoc(TSym* s) {
  TLoc l;
  if (s->st != TStorage::Global && s->level < fs->level) {
    // A local or parameter of an enclosing routine, reached through its frame.
    const int frame = FramePtr(s->level);
    l.k = TLoc::Ref;
    if (s->st == TStorage::Local) {
      l.slot = frame;
      l.off = s->slot;
    } else {
      l.slot = NewPlain();
      Emit(OP_LDR, l.slot, frame, s->slot);
    }
    return l;
  }
  if (s->st == TStorage::Global) {
    l.k = InMainFrame() ? TLoc::Slot : TLoc::Global;
    l.slot = s->slot;
  } else if (s->st == TStorage::Local) {
    l.k = TLoc::Slot;
    l.slot = s->slot;
  } else {
    l.k = TLoc::Ref;
    l.slot = s->slot;
  }
  return l;
}

int TCompiler::Impl::FramePtr(int level) {
  int slot = fs->linkSlot;  // the frame one level out
  const TFuncState* st = fs->outer;
  for (int lv = fs->level - 1; lv > level; --lv) {
    const int next = NewPlain();
    Emit(OP_LDR, next, slot, st->linkSlot);
    slot = next;
    st = st->outer;
  }
  return slot;
}

// The slot holding the array pointer of an array at loc (borrowed, or a protected copy).
int TCompiler::Impl::ArrPtr(const TLoc& l, bool protect) {
  switch (l.k) {
    case TLoc::Slot:
      if (protect) {
        const int t = NewArr();
        Emit(OP_MOVA, t, l.slot);
        return t;
      }
      return l.slot;
    case TLoc::Global: {
      const int t = protect ? NewArr() : NewPlain();
      Emit(protect ? OP_LDGA : OP_LDG, t, 0, 0, l.slot);
      return t;
    }
    case TLoc::Ref: {
      const int t = protect ? NewArr() : NewPlain();
      Emit(protect ? OP_LDRA : OP_LDR, t, l.slot, l.off);
      return t;
    }
  }
  return 0;
}

TLoc TCompiler::Impl::GenLoc(TNode* n, bool protect) {
  switch (n->k) {
    case NK::Var:
      return VarLoc(n->sym);
    case NK::Field: {
      TLoc l = GenLoc(n->a, protect);
      if (l.k == TLoc::Ref) {
        if (l.off + n->off > 0xFFFF) Error(n->pos, "Record too large");
        l.off += n->off;
      } else {
        l.slot += n->off;
      }
      return l;
    }
    case NK::Index: {
      const int ix = GenVal(n->b);
      TLoc bl = GenLoc(n->a, protect);
      const int arr = ArrPtr(bl, protect && n->a->type->k == TK::DynArr);
      const int p = NewPlain();
      Emit(OP_ADDRE, p, arr, ix);
      return TLoc{TLoc::Ref, p, 0};
    }
    case NK::Call: {
      // A record (or static array) returned by a function: its result slots.
      const int base = GenCall(n, -1, true);
      return TLoc{TLoc::Slot, base, 0};
    }
    default:
      Error(n->pos, "Variable required");
  }
}

int TCompiler::Impl::AddrOf(const TLoc& l, int want) {
  switch (l.k) {
    case TLoc::Slot: {
      const int t = want >= 0 ? want : NewPlain();
      Emit(OP_ADDRL, t, 0, 0, l.slot);
      return t;
    }
    case TLoc::Global: {
      const int t = want >= 0 ? want : NewPlain();
      Emit(OP_ADDRG, t, 0, 0, l.slot);
      return t;
    }
    case TLoc::Ref:
      if (l.off == 0) {
        if (want >= 0 && want != l.slot) {
          Emit(OP_MOV, want, l.slot);
          return want;
        }
        return l.slot;
      } else {
        const int t = want >= 0 ? want : NewPlain();
        Emit(OP_ADDRR, t, l.slot, l.off);
        return t;
      }
  }
  return 0;
}

// Loads the value at loc into a slot (for plain, string and dynamic array values).
int TCompiler::Impl::LoadLoc(const TLoc& l, TType* t, int want) {
  const TK k = t->k;
  if (l.k == TLoc::Slot) {
    if (want >= 0 && want != l.slot) {
      Emit(k == TK::Str ? OP_MOVS : (k == TK::DynArr ? OP_MOVA : OP_MOV), want, l.slot);
      return want;
    }
    return l.slot;
  }
  const int dst = want >= 0 ? want : NewTempFor(t);
  if (l.k == TLoc::Global)
    Emit(k == TK::Str ? OP_LDGS : (k == TK::DynArr ? OP_LDGA : OP_LDG), dst, 0, 0, l.slot);
  else
    Emit(k == TK::Str ? OP_LDRS : (k == TK::DynArr ? OP_LDRA : OP_LDR), dst, l.slot, l.off);
  return dst;
}

void TCompiler::Impl::StoreLoc(const TLoc& l, TType* t, int v) {
  const TK k = t->k;
  switch (l.k) {
    case TLoc::Slot:
      if (l.slot == v) return;
      if (k == TK::Str)
        Emit(IsStrTemp(v) ? OP_MOVSM : OP_MOVS, l.slot, v);
      else if (k == TK::DynArr)
        Emit(IsArrTemp(v) ? OP_MOVAM : OP_MOVA, l.slot, v);
      else
        Emit(OP_MOV, l.slot, v);
      return;
    case TLoc::Global:
      Emit(k == TK::Str ? OP_STGS : (k == TK::DynArr ? OP_STGA : OP_STG), v, 0, 0, l.slot);
      return;
    case TLoc::Ref:
      Emit(k == TK::Str ? OP_STRS : (k == TK::DynArr ? OP_STRA : OP_STR), v, l.slot, l.off);
      return;
  }
}

int TCompiler::Impl::GenValInner(TNode* n, int want) {
  TType* t = n->type;
  switch (n->k) {
    case NK::Const: {
      if (t->k == TK::Str) {
        const int d = Dst(n, want);
        Emit(OP_LDKS, d, 0, 0, StrIndex(n->cv.s));
        return d;
      }
      const int d = Dst(n, want);
      if (t->k == TK::Real) {
        int64_t bits;
        std::memcpy(&bits, &n->cv.f, 8);
        Emit(OP_LDK, d, 0, 0, IntIndex(bits));
      } else if (n->cv.i >= INT32_MIN && n->cv.i <= INT32_MAX) {
        Emit(OP_LDI, d, 0, 0, static_cast<int32_t>(n->cv.i));
      } else {
        Emit(OP_LDK, d, 0, 0, IntIndex(n->cv.i));
      }
      return d;
    }
    case NK::Var:
    case NK::Field: {
      if (IsCompound(t)) Error(n->pos, "Record or array value not allowed here");
      TLoc l = GenLoc(n, false);
      return LoadLoc(l, t, want);
    }
    case NK::Index: {
      if (n->a->type->k == TK::Str) {
        const int ix = GenVal(n->b);
        const int s = GenVal(n->a);
        const int d = Dst(n, want);
        Emit(OP_LDCH, d, s, ix);
        return d;
      }
      if (IsCompound(t)) Error(n->pos, "Record or array value not allowed here");
      const int ix = GenVal(n->b);
      TLoc bl = GenLoc(n->a, false);
      const int arr = ArrPtr(bl, false);
      const int d = Dst(n, want);
      Emit(t->k == TK::Str ? OP_LDES : (t->k == TK::DynArr ? OP_LDEA : OP_LDE), d, arr, ix);
      return d;
    }
    case NK::Call:
      if (n->builtin) return GenBuiltin(n, want);
      return GenCall(n, want, false);
    case NK::Conv: {
      if (n->off == 1) return GenVal(n->a, want);  // no code
      switch (n->conv) {
        case Conv::IntToReal: {
          const int v = GenVal(n->a);
          const int d = Dst(n, want);
          Emit(OP_I2F, d, v);
          return d;
        }
        case Conv::ToSingle: {
          const int v = GenVal(n->a);
          const int d = Dst(n, want);
          Emit(OP_F2SGL, d, v);
          return d;
        }
        case Conv::CharToStr: {
          const int v = GenVal(n->a);
          const int d = Dst(n, want);
          Emit(OP_CHRS, d, v);
          return d;
        }
        case Conv::Trunc: {
          const int d0 = want >= 0 ? want : NewPlain();
          const int v = GenVal(n->a, d0);
          EmitTrunc(t, d0, v);
          return d0;
        }
      }
      return 0;
    }
    case NK::Unary: {
      if (n->op == TTok::kNot) {
        const int v = GenVal(n->a);
        const int d = Dst(n, want);
        if (t->k == TK::Bool) {
          Emit(OP_BNOT, d, v);
        } else {
          Emit(OP_NOT, d, v);
          if (t->ik == U8 || t->ik == U16 || t->ik == U32) EmitTrunc(t, d, d);
        }
        return d;
      }
      const int v = GenVal(n->a);
      const int d = Dst(n, want);
      Emit(t->k == TK::Real ? OP_FNEG : OP_NEG, d, v);
      return d;
    }
    case NK::Binary:
      return GenBinary(n, want, false);
    case NK::ExcMsg:
    case NK::ExcCls: {
      const int d = Dst(n, want);
      Emit(n->k == NK::ExcMsg ? OP_EXCMSG : OP_EXCCLS, d, n->sym->slot);
      return d;
    }
  }
  return 0;
}

void TCompiler::Impl::EmitTrunc(TType* t, int d, int v) {
  if (t->k == TK::Int) {
    static const uint16_t ops[] = {OP_TI8, OP_TU8, OP_TI16, OP_TU16, OP_TI32, OP_TU32};
    if (t->ik == I64) {
      if (d != v) Emit(OP_MOV, d, v);
    } else {
      Emit(ops[t->ik], d, v);
    }
  } else if (t->k == TK::Char) {
    Emit(OP_TU8, d, v);
  } else if (t->k == TK::Bool) {
    Emit(OP_NE, d, v, ZeroSlot());
  } else if (d != v) {
    Emit(OP_MOV, d, v);
  }
}

// wrap32: the result goes straight into an Integer variable (32-bit wrapping forms).
// A comparison into a value (1 or 0).
int TCompiler::Impl::GenCompare(TNode* n, int want) {
  TNode* l = n->a;
  TNode* r = n->b;
  const TTok op = n->op;
  TType* lt = l->type;
  const int a = GenVal(l);
  const int b = GenVal(r);
  const int d = want >= 0 ? want : NewPlain();
  const TK k = lt->k;
  uint16_t eq, ne, lt_, le;
  if (k == TK::Str) {
    eq = OP_SEQ, ne = OP_SNE, lt_ = OP_SLT, le = OP_SLE;
  } else if (k == TK::Real) {
    eq = OP_FEQ, ne = OP_FNE, lt_ = OP_FLT, le = OP_FLE;
  } else {
    eq = OP_EQ, ne = OP_NE, lt_ = OP_LT, le = OP_LE;
  }
  switch (op) {
    case TTok::Eq:
      Emit(eq, d, a, b);
      break;
    case TTok::Ne:
      Emit(ne, d, a, b);
      break;
    case TTok::Lt:
      Emit(lt_, d, a, b);
      break;
    case TTok::Le:
      Emit(le, d, a, b);
      break;
    case TTok::Gt:
      Emit(lt_, d, b, a);
      break;
    default:
      Emit(le, d, b, a);
      break;
  }
  return d;
}

int TCompiler::Impl::GenBinary(TNode* n, int want, bool wrap32) {
  TNode* l = n->a;
  TNode* r = n->b;
  const TTok op = n->op;
  TType* lt = l->type;
  if (op == TTok::kAnd || op == TTok::kOr) {
    if (lt->k == TK::Bool) {
      // Short-circuit into a value.
      const int d = want >= 0 ? want : NewPlain();
      std::vector<int> toFalse;
      GenJump(n, false, toFalse);
      Emit(OP_LDI, d, 0, 0, 1);
      const int j = Emit(OP_JMP);
      PatchAll(toFalse, Here());
      Emit(OP_LDI, d, 0, 0, 0);
      Patch(j, Here());
      return d;
    }
  }
  if (lt->k == TK::Str || lt->k == TK::Char) {
    if (op == TTok::Plus) {
      const int a = GenVal(l);
      const int b = GenVal(r);
      const int d = want >= 0 ? want : NewStr();
      const bool lc = lt->k == TK::Char, rc = r->type->k == TK::Char;
      Emit(lc && rc ? OP_CATCC : lc ? OP_CATCS : rc ? OP_CATSC : OP_CAT, d, a, b);
      return d;
    }
  }
  // Comparisons into a value.
  if (op == TTok::Eq || op == TTok::Ne || op == TTok::Lt || op == TTok::Gt || op == TTok::Le ||
      op == TTok::Ge)
    return GenCompare(n, want);
  if (n->type->k == TK::Real) {
    const int a = GenVal(l);
    const int b = GenVal(r);
    const int d = want >= 0 ? want : NewPlain();
    const uint16_t o = op == TTok::Plus    ? OP_FADD
                       : op == TTok::Minus ? OP_FSUB
                       : op == TTok::Star  ? OP_FMUL
                                           : OP_FDIV;
    Emit(o, d, a, b);
    return d;
  }
  // Integers (and Boolean xor / and / or as bit operations).
  const int a = GenVal(l);
  if ((op == TTok::Plus || op == TTok::Minus || op == TTok::Star || op == TTok::kDiv ||
       op == TTok::kMod) &&
      SmallK(r)) {
    const int d = want >= 0 ? want : NewPlain();
    const int k = static_cast<int>(r->cv.i);
    uint16_t o;
    switch (op) {
      case TTok::Plus:
        o = wrap32 ? OP_ADDK32 : OP_ADDK;
        break;
      case TTok::Minus:
        o = wrap32 ? OP_SUBK32 : OP_SUBK;
        break;
      case TTok::Star:
        o = OP_MULK;
        break;
      case TTok::kDiv:
        o = OP_DIVK;
        break;
      default:
        o = OP_MODK;
        break;
    }
    Emit(o, d, a, 0, 0);
    mod.code.back().c = static_cast<uint16_t>(static_cast<int16_t>(k));
    if (wrap32 && (o == OP_MULK || o == OP_DIVK)) Emit(OP_TI32, d, d);  // x mod k fits
    return d;
  }
  const int b = GenVal(r);
  const int d = want >= 0 ? want : NewPlain();
  bool needTrunc = false;
  switch (op) {
    case TTok::Plus:
      Emit(wrap32 ? OP_ADD32 : OP_ADD, d, a, b);
      break;
    case TTok::Minus:
      Emit(wrap32 ? OP_SUB32 : OP_SUB, d, a, b);
      break;
    case TTok::Star:
      Emit(wrap32 ? OP_MUL32 : OP_MUL, d, a, b);
      break;
    case TTok::kDiv:
      Emit(OP_DIV, d, a, b);
      needTrunc = wrap32;
      break;
    case TTok::kMod:
      Emit(OP_MOD, d, a, b);
      needTrunc = wrap32;
      break;
    case TTok::kAnd:
      Emit(OP_AND, d, a, b);
      break;
    case TTok::kOr:
      Emit(OP_OR, d, a, b);
      break;
    case TTok::kXor:
      Emit(OP_XOR, d, a, b);
      break;
    case TTok::kShl:
    case TTok::kShr: {
      TType* t = n->type;
      if (t->ik == I64) {
        Emit(op == TTok::kShl ? OP_SHL : OP_SHR, d, a, b);
      } else {
        Emit(op == TTok::kShl ? OP_SHL32 : OP_SHR32, d, a, b);
        if (t->ik == U32 && op == TTok::kShl) Emit(OP_TU32, d, d);
        if (t->ik == I32 && op == TTok::kShr) Emit(OP_TI32, d, d);
      }
      break;
    }
    default:
      Error(n->pos, "Operator not supported");
  }
  if (needTrunc) Emit(OP_TI32, d, d);
  return d;
}

void TCompiler::Impl::GenJumpInner(TNode* c, bool when, std::vector<int>& out) {
  if (IsConst(c)) {
    if ((c->cv.i != 0) == when) out.push_back(Emit(OP_JMP));
    return;
  }
  if (c->k == NK::Unary && c->op == TTok::kNot && c->type->k == TK::Bool) {
    GenJump(c->a, !when, out);
    return;
  }
  if (c->k == NK::Binary && c->a->type->k == TK::Bool &&
      (c->op == TTok::kAnd || c->op == TTok::kOr)) {
    const bool isAnd = c->op == TTok::kAnd;
    if (isAnd != when) {
      // and/false, or/true: either operand decides.
      GenJump(c->a, when, out);
      GenJump(c->b, when, out);
    } else {
      std::vector<int> skip;
      GenJump(c->a, !when, skip);
      GenJump(c->b, when, out);
      PatchAll(skip, Here());
    }
    return;
  }
  if (c->k == NK::Binary) {
    const TTok op = c->op;
    const TK k = c->a->type->k;
    const bool rel = op == TTok::Eq || op == TTok::Ne || op == TTok::Lt || op == TTok::Gt ||
                     op == TTok::Le || op == TTok::Ge;
    if (rel && (k == TK::Int || k == TK::Char || k == TK::Bool || k == TK::Real)) {
      // Normalise to "jump if a OP b".
      TTok o = op;
      if (!when) {
        switch (o) {
          case TTok::Eq:
            o = TTok::Ne;
            break;
          case TTok::Ne:
            o = TTok::Eq;
            break;
          case TTok::Lt:
            o = TTok::Ge;
            break;
          case TTok::Ge:
            o = TTok::Lt;
            break;
          case TTok::Gt:
            o = TTok::Le;
            break;
          default:
            o = TTok::Gt;
            break;
        }
      }
      const int a = GenVal(c->a);
      if (k != TK::Real && IsConst(c->b) && c->b->cv.i >= INT32_MIN && c->b->cv.i <= INT32_MAX) {
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(c->b->cv.i));
        uint16_t jo;
        switch (o) {
          case TTok::Eq:
            jo = OP_JEQK;
            break;
          case TTok::Ne:
            jo = OP_JNEK;
            break;
          case TTok::Lt:
            jo = OP_JLTK;
            break;
          case TTok::Le:
            jo = OP_JLEK;
            break;
          case TTok::Gt:
            jo = OP_JGTK;
            break;
          default:
            jo = OP_JGEK;
            break;
        }
        out.push_back(Emit(jo, a, static_cast<int>(v & 0xFFFF), static_cast<int>(v >> 16)));
        return;
      }
      const int b = GenVal(c->b);
      const bool real = k == TK::Real;
      switch (o) {
        case TTok::Eq:
          out.push_back(Emit(real ? OP_JFEQ : OP_JEQ, a, b));
          break;
        case TTok::Ne:
          out.push_back(Emit(real ? OP_JFNE : OP_JNE, a, b));
          break;
        case TTok::Lt:
          out.push_back(Emit(real ? OP_JFLT : OP_JLT, a, b));
          break;
        case TTok::Le:
          out.push_back(Emit(real ? OP_JFLE : OP_JLE, a, b));
          break;
        case TTok::Gt:
          out.push_back(Emit(real ? OP_JFLT : OP_JLT, b, a));
          break;
        default:
          out.push_back(Emit(real ? OP_JFLE : OP_JLE, b, a));
          break;
      }
      return;
    }
  }
  const int v = GenVal(c);
  out.push_back(Emit(when ? OP_JT : OP_JF, v));
}

}  // namespace script::engine
