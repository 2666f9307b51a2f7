// The compiler's inside, shared by its parts: the type, symbol and tree records, and
// TCompiler::Impl, whose members are defined by topic in types.cpp, expressions.cpp,
// builtins.cpp, sets.cpp, arrays.cpp, codegen.cpp, calls.cpp, statements.cpp,
// declarations.cpp and compiler.cpp.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <unordered_map>
#include "script/engine/bytecode.h"
#include "script/engine/engine.h"
#include "script/engine/lexer.h"

namespace script::engine {

namespace comp {

struct TCompileError {
  int pos;
  std::string msg;
};

enum class TK : uint8_t { Int, Real, Bool, Char, Str, Arr, DynArr, Rec, Void, Exc };
enum TIntKind : uint8_t { I8, U8, I16, U16, I32, U32, I64 };

struct TType;
struct TField {
  std::string name, orig;
  TType* type;
  int off;
};

struct TType {
  TK k = TK::Void;
  uint8_t ik = I32;     // integers
  bool single = false;  // reals
  std::string name;
  TType* elem = nullptr;
  int64_t low = 0, high = -1;  // static arrays; an enumeration's first and last value
  bool isEnum = false;         // an enumeration: an integer type with named values
  bool isSet = false;          // a set (k Str: 32 bytes of bits); elem: its base, or none for []
  std::vector<TField> fields;
  int slots = 1;
  int layout = -1;
  int desc = -1;
  bool managed = false;
};

inline bool IsOrdinal(const TType* t) {
  return t->k == TK::Int || t->k == TK::Bool || t->k == TK::Char;
}
inline bool IsCompound(const TType* t) { return t->k == TK::Rec || t->k == TK::Arr; }

inline int64_t IntMin(uint8_t ik) {
  switch (ik) {
    case I8:
      return -128;
    case U8:
    case U16:
    case U32:
      return 0;
    case I16:
      return -32768;
    case I32:
      return INT32_MIN;
    default:
      return INT64_MIN;
  }
}
inline int64_t IntMax(uint8_t ik) {
  switch (ik) {
    case I8:
      return 127;
    case U8:
      return 255;
    case I16:
      return 32767;
    case U16:
      return 65535;
    case I32:
      return INT32_MAX;
    case U32:
      return UINT32_MAX;
    default:
      return INT64_MAX;
  }
}

struct TConstVal {
  int64_t i = 0;
  double f = 0;
  std::string s;
};

enum class SK : uint8_t { Var, Const, Type, Func, Host, Builtin, ExcClass };
enum class TStorage : uint8_t { Global, Local, Ref };

struct TFuncDecl;

struct TSym {
  SK k = SK::Var;
  std::string name, orig;
  int pos = 0;
  TType* type = nullptr;
  TStorage st = TStorage::Local;
  int slot = 0;
  bool isConst = false;  // const parameter or for-loop counter: not assignable
  bool isParam = false;
  bool used = false;
  int level = 0;  // the nesting level of the routine that declared it
  bool isExcVar = false;
  TConstVal cv;
  TFuncDecl* fn = nullptr;
  int builtin = 0;
  int excClass = 0;
};

enum class PMode : uint8_t { Value, Var, Const, Out };

struct TParam {
  std::string name, orig;
  TType* type;
  PMode mode;
  bool byRef;
  bool open = false;  // a value open array (`array of T` written in the list): the callee's copy
  int off;            // slot offset after the result slots
};

struct TFuncDecl {
  std::string name, orig;
  std::vector<TParam> params;
  TType* result = nullptr;  // nullptr: procedure
  int index = -1;           // module routine or import index
  bool host = false;
  bool defined = false;
  int pos = 0;
  int resultSlots = 0;
  int paramSlots = 0;
  // Nesting: 1 for a routine of the program, 2 and more for routines inside routines,
  // which get the frame of the routine around them in the slot after their parameters.
  int level = 1;
  int linkSlot = -1;
  std::string decl;
  std::vector<THostParam> hostParams;
  uint8_t hostResult = HT_VOID;
};

enum class NK : uint8_t { Const, Var, Field, Index, Call, Unary, Binary, Conv, ExcMsg, ExcCls };
enum class Conv : uint8_t { IntToReal, ToSingle, CharToStr, Trunc };
enum Builtin : int {
  B_NONE,
  B_INTTOSTR,
  B_STRTOINT,
  B_STRTOINTDEF,
  B_FLOATTOSTR,
  B_FORMAT,
  B_LENGTH,
  B_SETLENGTH,
  B_HIGH,
  B_LOW,
  B_COPY,
  B_POS,
  B_DELETE,
  B_INSERT,
  B_UPPERCASE,
  B_LOWERCASE,
  B_TRIM,
  B_CHR,
  B_ORD,
  B_INC,
  B_DEC,
  B_ABS,
  B_ODD,
  B_SUCC,
  B_PRED,
  B_ROUND,
  B_TRUNC,
  B_SQR,
  B_SQRT,
  B_SLEEP,
  B_SIN,
  B_COS,
  B_EXP,
  B_LN,
  B_ARCTAN,
  B_INT,
  B_FRAC,
  B_EXIT,
  B_BREAK,
  B_CONTINUE,
  B_UPCASE,
  B_STRINGOFCHAR,
  B_POWER,
  B_MAX,
  B_MIN,
  B_CONCAT,
  B_BOOLTOSTR,
  B_STR,
  B_VAL,
  B_STRTOFLOAT,
  B_HALT,
  B_RANDOM,
  B_RANDOMIZE,
  B_SIZEOF,
  B_INCLUDE,
  B_EXCLUDE,
  B_ARRCONS,  // not a name: an array constructor
  B_RTLCALL   // not a name: a call of a run-time library function (RTL instruction)
};

// How a built-in routine's arguments are checked (and converted).
enum class TArgRule : uint8_t {
  Any,      // checked by the routine's own rule
  Int,      // an integer expression
  Real,     // an integer or real expression, made real
  Str,      // made a string (a Char is one)
  Char,     // a Char expression
  Ordinal,  // an ordinal expression
  OrdVar,   // an ordinal variable
  StrVar,   // a string variable
  LenVar,   // a string or dynamic array variable
};
// The result of a built-in routine; Special: decided by the routine's own rule.
enum class TResultRule : uint8_t { Void, Str, I32, I64, Double, Bool, Char, Special };

// One built-in routine: how it is called, checked and, for the simple ones, coded (one
// instruction `op dst, arg, opC`; 0 = coded by its own rule).
struct TBuiltinInfo {
  const char* name;
  int id;
  uint8_t minArgs, maxArgs;
  TArgRule args[3];
  TResultRule result;
  uint16_t op;
  uint16_t opC;
};
const TBuiltinInfo* BuiltinInfo(int id);

struct TNode {
  NK k;
  TType* type = nullptr;
  int pos = 0;
  TConstVal cv;
  TSym* sym = nullptr;
  TNode* a = nullptr;
  TNode* b = nullptr;
  int off = 0;
  TTok op = TTok::Eof;
  Conv conv = Conv::IntToReal;
  TFuncDecl* fn = nullptr;
  int builtin = 0;
  std::vector<TNode*> args;
  int depth = 1;
};

// Temporary slot tags (relocated when the routine ends).
constexpr int kPlainTag = 0x4000;
constexpr int kStrTag = 0x6000;
constexpr int kArrTag = 0x7000;
constexpr int kCallTag = 0x7800;
constexpr int kMaxExprDepth = 400;

struct TLoc {
  enum Kind { Slot, Global, Ref } k = Slot;
  int slot = 0;  // Slot: the slot; Global: the global slot; Ref: the slot holding a pointer
  int off = 0;
};

struct TLoop {
  std::vector<int> breaks, continues;
  size_t tryDepth = 0;
};

struct TTry {
  enum Kind { ExceptBody, FinallyBody, InExcept, InFinally } kind;
  std::vector<int> finCalls;  // CALLFIN instructions to patch with the finally address
};

struct TFuncState {
  TFuncDecl* decl = nullptr;
  TFuncState* outer = nullptr;  // the routine (or program) around this one
  int level = 0;                // 0 the program, 1 its routines, 2 routines inside them ...
  int linkSlot = -1;            // level 2 and more: the slot with the outer routine's frame
  int modIndex = 0;
  bool isMain = false;
  int nLocals = 0;
  std::vector<TSlotKind> kinds;
  std::vector<int32_t> arrDesc;
  int plainTop = 0, plainMax = 0, strTop = 0, strMax = 0, arrTop = 0, arrMax = 0, callTop = 0,
      callMax = 0;
  std::vector<int> exitPatches;
  std::vector<TLoop> loops;
  std::vector<TTry> tries;
  uint32_t entry = 0;
  bool resultSet = false;
  std::vector<TSym*> locals;
};

}  // namespace comp

using namespace comp;

struct TCompiler::Impl {
  TUnitCallback callback;
  std::vector<TCompilerMessage> messages;
  std::vector<std::string> preDeclared;
  std::vector<std::string> pendingDecls;
  bool inCallback = false;
  int callbackPos = 0;
  bool callbackError = false;
  std::string byteCode;
  bool haveCode = false;

  // Per compile
  std::string_view src;
  std::vector<uint32_t> lineStarts;
  TLexer* lex = nullptr;
  TToken tok, prevTok;
  std::deque<TType> types;
  std::deque<TSym> syms;
  std::deque<TFuncDecl> funcs;
  std::deque<TNode> nodes;
  std::vector<std::unordered_map<std::string, TSym*>> scopes;
  TModule mod;
  TFuncState* fs = nullptr;
  int nesting = 0;
  int curPos = 0;
  std::vector<std::pair<TSym*, TNode*>> globalInits;
  std::vector<TFuncDecl*> hostDecls;
  // Elements of typed array and record constants: stored when the program starts.
  std::vector<std::pair<TNode*, TNode*>> elementInits;
  // The records of the `with` statements being read, innermost last.
  std::vector<TNode*> withRecords;

  TType *tI8, *tU8, *tI16, *tU16, *tI32, *tU32, *tI64, *tBool, *tChar, *tStr, *tSingle, *tDouble,
      *tVoid, *tExc;

  // ------------------------------------------------------------------ messages
  void LineCol(int off, int& line, int& col) const {
    auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), static_cast<uint32_t>(off));
    const size_t idx =
        it == lineStarts.begin() ? 0 : static_cast<size_t>(it - lineStarts.begin()) - 1;
    line = static_cast<int>(idx) + 1;
    col = off - static_cast<int>(lineStarts.empty() ? 0 : lineStarts[idx]) + 1;
  }
  void AddMessage(TMessageKind k, int pos, std::string text) {
    TCompilerMessage m;
    m.kind = k;
    m.text = std::move(text);
    m.offset = pos;
    LineCol(pos, m.line, m.column);
    messages.push_back(std::move(m));
  }
  [[noreturn]] void Error(int pos, std::string msg) { throw TCompileError{pos, std::move(msg)}; }
  [[noreturn]] void Error(std::string msg) { Error(tok.offset, std::move(msg)); }

  struct TDepth {
    Impl* c;
    explicit TDepth(Impl* cc) : c(cc) {
      if (++c->nesting > TCompilerLimits::kMaxNesting)
        c->Error("Nesting too deep (more than " + std::to_string(TCompilerLimits::kMaxNesting) +
                 " levels)");
    }
    ~TDepth() { --c->nesting; }
  };

  // ------------------------------------------------------------------ tokens
  void Next() {
    prevTok = tok;
    std::string err;
    int errPos = 0;
    if (!lex->Next(tok, err, errPos)) Error(errPos, err);
  }
  bool Is(TTok k) const { return tok.kind == k; }
  bool Accept(TTok k) {
    if (tok.kind == k) {
      Next();
      return true;
    }
    return false;
  }
  void Expect(TTok k) {
    if (tok.kind != k) Error(std::string(TokName(k)) + " expected but " + TokDesc() + " found");
    Next();
  }
  std::string TokDesc() const {
    if (tok.kind == TTok::Ident) return "identifier '" + tok.orig + "'";
    return TokName(tok.kind);
  }
  std::string ExpectIdent() {
    if (tok.kind != TTok::Ident) Error("Identifier expected but " + TokDesc() + " found");
    std::string s = tok.text;
    Next();
    return s;
  }

  // ------------------------------------------------------------------ types
  TType* NewType(TK k) {
    types.emplace_back();
    types.back().k = k;
    return &types.back();
  }
  TType* IntType(uint8_t ik, const char* name) {
    TType* t = NewType(TK::Int);
    t->ik = ik;
    t->name = name;
    return t;
  }
  void MakeBasicTypes();
  std::string TypeName(const TType* t) const;
  int LayoutOf(TType* t);
  int DescOf(TType* t);
  bool SameType(const TType* a, const TType* b) const;

  // ------------------------------------------------------------------ symbols
  TSym* Lookup(const std::string& name) {
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      auto f = it->find(name);
      if (f != it->end()) return f->second;
    }
    return nullptr;
  }
  TSym* Declare(const std::string& name, const std::string& orig, SK k, int pos);
  void DeclareBuiltins();

  // ------------------------------------------------------------------ code emission
  int Emit(uint16_t op, int a = 0, int b = 0, int c = 0, int32_t d = 0);
  int Here() const { return static_cast<int>(mod.code.size()); }
  void Patch(int at, int target) { mod.code[static_cast<size_t>(at)].d = target; }
  void PatchAll(std::vector<int>& v, int target) {
    for (int at : v) Patch(at, target);
    v.clear();
  }

  int NewPlain() {
    if (fs->plainTop >= 0x2000) Error(curPos, "Expression too complex");
    const int s = kPlainTag + fs->plainTop++;
    fs->plainMax = std::max(fs->plainMax, fs->plainTop);
    return s;
  }
  int NewStr() {
    if (fs->strTop >= 0x1000) Error(curPos, "Expression too complex");
    const int s = kStrTag + fs->strTop++;
    fs->strMax = std::max(fs->strMax, fs->strTop);
    return s;
  }
  int NewArr() {
    if (fs->arrTop >= 0x800) Error(curPos, "Expression too complex");
    const int s = kArrTag + fs->arrTop++;
    fs->arrMax = std::max(fs->arrMax, fs->arrTop);
    return s;
  }
  int NewCall(int n) {
    if (fs->callTop + n >= 0x800) Error(curPos, "Expression too complex");
    const int s = kCallTag + fs->callTop;
    fs->callTop += n;
    fs->callMax = std::max(fs->callMax, fs->callTop);
    return s;
  }
  static bool IsStrTemp(int s) { return s >= kStrTag && s < kArrTag; }
  static bool IsArrTemp(int s) { return s >= kArrTag && s < kCallTag; }
  static bool IsCallSlot(int s) { return s >= kCallTag; }
  int NewTempFor(const TType* t) {
    if (t->k == TK::Str) return NewStr();
    if (t->k == TK::DynArr || t->k == TK::Arr) return NewArr();
    return NewPlain();
  }
  struct TTempMark {
    int p, s, a, c;
  };
  TTempMark Mark() const { return {fs->plainTop, fs->strTop, fs->arrTop, fs->callTop}; }
  void Release(const TTempMark& m) {
    fs->plainTop = m.p;
    fs->strTop = m.s;
    fs->arrTop = m.a;
    fs->callTop = m.c;
  }
  int AllocLocal(TType* t);
  int AllocPlainLocal() {
    const int s = fs->nLocals;
    if (s + 1 >= kPlainTag) Error(curPos, "Too many variables");
    ++fs->nLocals;
    fs->kinds.push_back(TSlotKind::Plain);
    fs->arrDesc.push_back(-1);
    return s;
  }

  void BeginRoutine(TFuncState& st, TFuncDecl* d) {
    st.decl = d;
    st.entry = static_cast<uint32_t>(mod.code.size());
    fs = &st;
  }
  void EndRoutine(TFuncState& st, int modIndex, const std::string& name, int pos,
                  uint32_t paramStart, uint32_t paramEnd);

  // ------------------------------------------------------------------ nodes
  TNode* NewNode(NK k, TType* t, int pos) {
    nodes.emplace_back();
    TNode* n = &nodes.back();
    n->k = k;
    n->type = t;
    n->pos = pos;
    return n;
  }
  void SetDepth(TNode* n) {
    int d = 0;
    if (n->a) d = std::max(d, n->a->depth);
    if (n->b) d = std::max(d, n->b->depth);
    for (TNode* x : n->args) d = std::max(d, x->depth);
    n->depth = d + 1;
    if (n->depth > kMaxExprDepth) Error(n->pos, "Expression too complex");
  }
  TNode* IntConst(int64_t v, int pos, TType* t = nullptr) {
    if (!t) t = (v >= INT32_MIN && v <= INT32_MAX) ? tI32 : tI64;
    TNode* n = NewNode(NK::Const, t, pos);
    n->cv.i = v;
    return n;
  }
  TNode* RealConst(double v, int pos) {
    TNode* n = NewNode(NK::Const, tDouble, pos);
    n->cv.f = v;
    return n;
  }
  TNode* StrConst(std::string v, int pos) {
    TNode* n = NewNode(NK::Const, tStr, pos);
    n->cv.s = std::move(v);
    return n;
  }
  TNode* BoolConst(bool v, int pos) { return IntConst(v ? 1 : 0, pos, tBool); }
  static bool IsConst(const TNode* n) { return n->k == NK::Const; }

  // Implicit conversion of n to type t for assignment and value parameters.
  TNode* Coerce(TNode* n, TType* t, const char* what = "assignment");
  static int64_t Wrap(int64_t v, uint8_t ik);

  // ------------------------------------------------------------------ expressions
  TNode* ParseExpr();
  TNode* ParseSetIn(TNode* x, int pos);
  // Sets (sets.cpp).
  TType* SetOf(TType* base, int pos);
  bool SetElemCompatible(const TType* a, const TType* b) const;
  std::vector<std::pair<TNode*, TNode*>> ParseSetElems();
  TNode* MakeSetValue(const std::vector<std::pair<TNode*, TNode*>>& elems, int pos);
  TNode* MakeSetIn(TNode* x, TNode* s, int pos);
  TNode* MakeSetBinary(TTok op, TNode* l, TNode* r, int pos);
  TNode* SetIncludeRule(int id, int pos, std::vector<TNode*>& args);
  // Brackets that may be sets or arrays, by their elements (arrays.cpp).
  std::unordered_map<const TNode*, std::vector<std::pair<TNode*, TNode*>>> literals;
  TNode* ParseBracket(int pos);
  TNode* ArrayLiteral(const std::vector<std::pair<TNode*, TNode*>>& elems, TType* t, int pos);
  TNode* CoerceToDynArr(TNode* n, TType* t, bool fromStatic = false);
  int GenArrCons(TNode* n, int want);
  TNode* CopyRule(int pos, std::vector<TNode*>& args);
  // The argument of a value open array: a copy of a dynamic array the caller still holds.
  TNode* OpenArrayCopy(TNode* a);
  TNode* ParseSimple();
  TNode* ParseTerm();
  TNode* ParseFactor();

  TNode* MakeUnary(TTok op, TNode* e, int pos);

  TNode* ToReal(TNode* n) { return n->type->k == TK::Real ? n : Coerce(n, tDouble); }

  TNode* MakeBinary(TTok op, TNode* l, TNode* r, int pos);
  TNode* MakeRelation(TTok op, TNode* l, TNode* r, int pos);

  // Identifiers, selectors and calls. `stmt`: at the start of a statement.
  TNode* ParseDesignator(bool stmt);

  std::vector<TNode*> ParseArgs();

  bool IsLvalue(const TNode* n) const;
  void RequireVar(const TNode* n, int pos) {
    if (!IsLvalue(n)) Error(pos, "Variable required");
  }

  TNode* ParseCall(TFuncDecl* f, int pos, bool stmt);

  TNode* Builtin1(int id, TType* t, int pos, std::vector<TNode*> args) {
    TNode* n = NewNode(NK::Call, t, pos);
    n->builtin = id;
    n->args = std::move(args);
    SetDepth(n);
    return n;
  }

  TNode* ParseBuiltin(int id, int pos, bool stmt);
  TNode* ParseJumpBuiltin(int id, int pos, bool stmt);
  TNode* ParseFormat(int pos);
  TNode* ParseTypeQuery(int id, int pos);
  TNode* ParseStr(int pos, bool stmt);
  void CheckBuiltinArgs(const TBuiltinInfo& b, std::vector<TNode*>& args);
  TNode* BuiltinRule(int id, int pos, std::vector<TNode*>& args);
  TNode* BuiltinRuleMore(int id, int pos, std::vector<TNode*>& args);
  TNode* RtlCall(int fn, TType* t, int pos, std::vector<TNode*> args, uint32_t byRef = 0);
  int GenRtl(TNode* n, int want);
  int SizeOfType(const TType* t, int& align) const;

  // ------------------------------------------------------------------ code generation: values
  bool InMainFrame() const { return fs->isMain; }

  TLoc VarLoc(TSym* s);
  // A slot holding the address of the frame of the enclosing routine at `level`.
  int FramePtr(int level);

  // The slot holding the array pointer of an array at loc (borrowed, or a protected copy).
  int ArrPtr(const TLoc& l, bool protect);

  TLoc GenLoc(TNode* n, bool protect);

  int AddrOf(const TLoc& l, int want = -1);

  // Loads the value at loc into a slot (for plain, string and dynamic array values).
  int LoadLoc(const TLoc& l, TType* t, int want);

  void StoreLoc(const TLoc& l, TType* t, int v);

  // Is slot s one that string/array instructions may write (it holds a valid reference)?
  static bool ManagedOk(int s) {
    return s >= 0 && !IsCallSlot(s) && !(s >= kPlainTag && s < kStrTag);
  }

  // Generates n; returns the slot holding its value. want >= 0 asks for that slot (for
  // strings and arrays only slots that hold a valid reference: variables and temporaries).
  int GenVal(TNode* n, int want = -1) {
    const int savedPos = curPos;
    curPos = n->pos;
    const int r = GenValInner(n, want);
    curPos = savedPos;
    return r;
  }

  int Dst(const TNode* n, int want) { return want >= 0 ? want : NewTempFor(n->type); }

  int GenValInner(TNode* n, int want);

  void EmitTrunc(TType* t, int d, int v);
  int ZeroSlot() {
    const int z = NewPlain();
    Emit(OP_LDI, z, 0, 0, 0);
    return z;
  }

  int StrIndex(const std::string& s) {
    for (size_t i = 0; i < mod.kstr.size(); ++i)
      if (mod.kstr[i] == s) return static_cast<int>(i);
    mod.kstr.push_back(s);
    return static_cast<int>(mod.kstr.size()) - 1;
  }
  std::unordered_map<int64_t, int> kintIndex;
  int IntIndex(int64_t v) {
    auto it = kintIndex.find(v);
    if (it != kintIndex.end()) return it->second;
    mod.kint.push_back(v);
    const int i = static_cast<int>(mod.kint.size()) - 1;
    kintIndex[v] = i;
    return i;
  }

  static bool SmallK(const TNode* n) {
    return n->k == NK::Const && n->type->k == TK::Int && n->cv.i >= -32768 && n->cv.i <= 32767;
  }

  // wrap32: the result goes straight into an Integer variable (32-bit wrapping forms).
  int GenBinary(TNode* n, int want, bool wrap32);
  int GenCompare(TNode* n, int want);

  // Emits jumps taken when cond evaluates to `when`; the jumps are added to `out`.
  void GenJump(TNode* c, bool when, std::vector<int>& out) {
    const int savedPos = curPos;
    curPos = c->pos;
    GenJumpInner(c, when, out);
    curPos = savedPos;
  }
  void GenJumpInner(TNode* c, bool when, std::vector<int>& out);

  // ------------------------------------------------------------------ calls
  // Passes a value for a parameter of type t into call slot dst.
  void GenArgValue(TNode* a, TType* t, int dst);

  // Returns the slot of the result (the call's base slot for compound results when
  // compoundLoc; a temporary or want otherwise).
  int GenCall(TNode* n, int want, bool compoundLoc);

  int ImportIndex(TFuncDecl* f);

  int GenBuiltin(TNode* n, int want);

  // Builtin procedures used as statements.
  void GenBuiltinStmt(TNode* n);

  // kind 0: exit, 1: break, 2: continue. Leaves the try blocks in between.
  void GenJumpOut(int kind, int pos);

  void GenAssignResult(TNode* v, int pos) {
    TSym* r = Lookup("RESULT");
    if (!r || r->k != SK::Var) Error(pos, "No result here");
    TNode* target = NewNode(NK::Var, r->type, pos);
    target->sym = r;
    fs->resultSet = true;
    GenAssign(target, Coerce(v, r->type), pos);
  }

  // ------------------------------------------------------------------ assignment
  void GenAssign(TNode* lhs, TNode* rhs, int pos);

  // Generates rhs straight into a variable slot of type t.
  void GenInto(TNode* rhs, int slot, TType* t);

  // ------------------------------------------------------------------ statements
  void ParseStatement();

  void ParseStatementList(TTok end1, TTok end2 = TTok::Eof) {
    for (;;) {
      ParseStatement();
      if (Accept(TTok::Semi)) continue;
      if (Is(end1) || (end2 != TTok::Eof && Is(end2))) return;
      Error(std::string("';' expected but ") + TokDesc() + " found");
    }
  }

  void ParseSimpleStatement();
  void ParseWith();
  // The value of a typed constant of an array or record type, element by element, for
  // `target` (a part of the constant's variable).
  void ParseAggregate(TNode* target, TType* t);
  // A field of a record of an enclosing `with` named `name`, as a selector; nullptr if none.
  TNode* WithField(const std::string& name, int pos);
  TNode* WithValue(TNode* r);
  TNode* WithTarget(TNode* r);

  TNode* ParseBoolExpr() {
    const int pos = tok.offset;
    TNode* c = ParseExpr();
    if (c->type->k != TK::Bool)
      Error(pos, "Boolean expression expected but '" + TypeName(c->type) + "' found");
    return c;
  }

  void ParseIf();

  void BeginLoop() {
    TLoop l;
    l.tryDepth = fs->tries.size();
    fs->loops.push_back(std::move(l));
  }

  void ParseWhile();

  void ParseRepeat();

  void ParseFor();

  void ParseCase();

  void ParseTry();

  void ParseRaise();

  // ------------------------------------------------------------------ declarations
  TType* ParseType();
  bool IsConstIdent();
  TType* ParseEnumType();
  // The bounds of an ordinal type (an array index given by a type name); false otherwise.
  bool OrdinalBounds(const TType* t, int64_t& lo, int64_t& hi) const;

  void ParseConstSection();

  void ParseTypeSection();

  void ParseVarSection(bool global);

  // Parameter list and result of a routine header (after the name).
  void ParseParams(TFuncDecl* f, bool isFunc, bool hostDecl);

  bool SameSignature(const TFuncDecl* a, const TFuncDecl* b) const {
    if (a->params.size() != b->params.size()) return false;
    if ((a->result == nullptr) != (b->result == nullptr)) return false;
    if (a->result && !SameType(a->result, b->result)) return false;
    for (size_t i = 0; i < a->params.size(); ++i)
      if (a->params[i].mode != b->params[i].mode || !SameType(a->params[i].type, b->params[i].type))
        return false;
    return true;
  }

  void ParseRoutine();

  void CompileBody(TFuncDecl* f);

  // ------------------------------------------------------------------ host declarations
  static bool HostTypeOf(const TType* t, uint8_t& out);

  // Parses a declaration text into a host routine (in its own small lexer).
  TFuncDecl* ParseHostDecl(std::string_view text, std::string& err);

  bool AddRoutine(std::string_view text);

  bool AskUnit(const std::string& unit, int pos);
  TCompiler* owner = nullptr;

  // ------------------------------------------------------------------ program
  void CompileProgram();
};

}  // namespace script::engine
