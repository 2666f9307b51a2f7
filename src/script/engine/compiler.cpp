// The compiler: a one-pass recursive-descent parser that checks types while it builds an
// expression tree per expression and generates typed instructions for every statement as
// soon as it is read. Slots: parameters and locals get fixed slots as they are declared;
// temporaries are numbered in three pools (plain, string, array) and the argument area
// in a fourth, and all four are placed after the locals when the routine ends.
#include "script/engine/compiler_impl.h"

namespace script::engine {

std::string TCompilerMessage::ToString() const {
  const char* k = kind == TMessageKind::Error     ? "Error"
                  : kind == TMessageKind::Warning ? "Warning"
                                                  : "Hint";
  return std::string("[") + k + "] (" + std::to_string(line) + ":" + std::to_string(column) +
         "): " + text;
}

void TCompiler::Impl::CompileProgram() {
  MakeBasicTypes();
  scopes.clear();
  scopes.emplace_back();  // builtins
  DeclareBuiltins();
  scopes.emplace_back();  // SYSTEM unit
  for (const auto& d : preDeclared) {
    inCallback = true;
    AddRoutine(d);
    inCallback = false;
  }
  if (!AskUnit("SYSTEM", 0)) {
    if (!callbackError) AddMessage(TMessageKind::Error, 0, "Unable to declare unit 'SYSTEM'");
    throw TCompileError{-1, ""};
  }
  scopes.emplace_back();  // program
  TFuncState main;
  main.isMain = true;
  fs = &main;
  mod.funcs.emplace_back();
  Next();
  std::string progName = "Main";
  if (Accept(TTok::kProgram)) {
    progName = prevTok.orig;
    progName = tok.orig.empty() ? "Main" : tok.orig;
    ExpectIdent();
    Expect(TTok::Semi);
  } else if (Is(TTok::kUnit)) {
    Error("A program expected, not a unit");
  }
  if (Accept(TTok::kUses)) {
    for (;;) {
      const int upos = tok.offset;
      const std::string u = ExpectIdent();
      const std::string uorig = prevTok.orig;
      if (u != "SYSTEM") {
        if (!AskUnit(u, upos)) {
          if (!callbackError) Error(upos, "Unknown unit '" + uorig + "'");
          throw TCompileError{-1, ""};
        }
      }
      if (!Accept(TTok::Comma)) break;
    }
    Expect(TTok::Semi);
  }
  for (;;) {
    if (Is(TTok::kVar))
      ParseVarSection(true);
    else if (Is(TTok::kConst))
      ParseConstSection();
    else if (Is(TTok::kType))
      ParseTypeSection();
    else if (Is(TTok::kProcedure) || Is(TTok::kFunction))
      ParseRoutine();
    else
      break;
  }
  for (auto& f : funcs)
    if (!f.host && !f.defined && f.index >= 0)
      Error(f.pos, "Forward declaration of '" + f.orig + "' not resolved");
  if (!Is(TTok::kBegin)) Error("'begin' expected but " + TokDesc() + " found");
  const int mainPos = tok.offset;
  mod.globals = static_cast<uint32_t>(main.nLocals);
  BeginRoutine(main, nullptr);
  main.isMain = true;
  curPos = mainPos;
  for (auto& [s, init] : globalInits) {
    const TTempMark m = Mark();
    GenInto(init, s->slot, s->type);
    Release(m);
  }
  for (auto& [target, value] : elementInits) {
    const TTempMark m = Mark();
    GenAssign(target, value, value->pos);
    Release(m);
  }
  Next();
  ParseStatementList(TTok::kEnd);
  curPos = tok.offset;
  Expect(TTok::kEnd);
  if (!Is(TTok::Dot)) Error("'.' expected but " + TokDesc() + " found");
  PatchAll(main.exitPatches, Here());
  EndRoutine(main, 0, progName, mainPos, 0, 0);
  fs = nullptr;
  for (auto& l : lineStarts) mod.lineStarts.push_back(l);
  if (!mod.Validate()) Error(mainPos, "Internal error: invalid code");
}

TCompiler::TCompiler() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }
TCompiler::~TCompiler() = default;

void TCompiler::SetUnitCallback(TUnitCallback callback) { impl_->callback = std::move(callback); }

bool TCompiler::AddRoutine(std::string_view declaration) { return impl_->AddRoutine(declaration); }

void TCompiler::ReportError(std::string text) {
  impl_->AddMessage(TMessageKind::Error, impl_->callbackPos, std::move(text));
  impl_->callbackError = true;
}

const std::vector<TCompilerMessage>& TCompiler::Messages() const { return impl_->messages; }

bool TCompiler::GetByteCode(std::string& out) const {
  if (!impl_->haveCode) return false;
  out = impl_->byteCode;
  return true;
}

bool TCompiler::Compile(std::string_view source) {
  Impl& c = *impl_;
  c.messages.clear();
  c.haveCode = false;
  c.byteCode.clear();
  // Fresh per-compile state.
  c.types.clear();
  c.syms.clear();
  c.funcs.clear();
  c.nodes.clear();
  c.scopes.clear();
  c.mod = TModule{};
  c.kintIndex.clear();
  c.globalInits.clear();
  c.withRecords.clear();
  c.elementInits.clear();
  c.fs = nullptr;
  c.nesting = 0;
  c.curPos = 0;
  c.src = source;
  c.lineStarts.clear();
  c.lineStarts.push_back(0);
  for (size_t i = 0; i < source.size(); ++i)
    if (source[i] == '\n') c.lineStarts.push_back(static_cast<uint32_t>(i + 1));
  if (source.size() > static_cast<size_t>(TCompilerLimits::kMaxSourceBytes)) {
    c.AddMessage(TMessageKind::Error, 0, "Source text too large");
    return false;
  }
  TLexer lex(source);
  c.lex = &lex;
  c.tok = TToken{};
  try {
    c.CompileProgram();
  } catch (const TCompileError& e) {
    if (e.pos >= 0) c.AddMessage(TMessageKind::Error, e.pos, e.msg);
    c.lex = nullptr;
    return false;
  }
  c.lex = nullptr;
  c.byteCode = c.mod.Serialize();
  c.haveCode = true;
  // Free the trees; keep the messages and the byte code.
  c.nodes.clear();
  return true;
}

std::optional<TCallShape> TCallShape::FromDeclaration(std::string_view declaration,
                                                      std::string* name) {
  TCompiler::Impl probe;
  probe.MakeBasicTypes();
  probe.scopes.emplace_back();
  probe.DeclareBuiltins();
  std::string err;
  auto* f = probe.ParseHostDecl(declaration, err);
  if (!f) return std::nullopt;
  TCallShape s;
  s.isFunction = f->result != nullptr;
  for (const auto& p : f->params) s.byRef.push_back(p.byRef);
  if (name) *name = f->orig;
  return s;
}

}  // namespace script::engine
