#include "script/library.h"

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>

#include "base/format.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/adapter_lines.h"
#include "platform/app_hooks.h"

namespace script {

using engine::TExecutor;
using engine::THostCall;

namespace {

TScriptLibraryState g_state;

// Work on a window: on the UI thread, with its result brought back to the script thread.
template <class F>
auto OnUi(F&& work) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    platform::RunOnUiThread(work);
  } else {
    R result{};
    platform::RunOnUiThread([&] { result = work(); });
    return result;
  }
}

IScriptHost* Host(const THostCall& c) { return static_cast<IScriptHost*>(c.User()); }
const TExecutor* Exec(const THostCall& c) { return &c.Executor(); }

// A busy-wait slice short enough that Stop is seen within about a millisecond on real
// hardware (a delay-loop cycle is two ISA accesses, about 2 µs).
constexpr uint32_t kWaitSlice = 256;

void W(uint32_t cycles, const TExecutor* exec) { ScriptWaitCycles(cycles, exec); }

// ---- Hex editor -----------------------------------------------------------------------

hexedit::TBytescope* HexPage(IScriptHost* host) { return host ? host->CurrentHexPage() : nullptr; }

void ShowHexEdit(THostCall& c) {
  OnUi([host = Host(c)] {
    if (auto* page = HexPage(host)) {
      host->ShowHexEditWindow();
      page->Refresh();
    }
  });
}

void HideHexEdit(THostCall& c) {
  OnUi([host = Host(c)] {
    if (host) host->HideHexEditWindow();
  });
}

void GetSizeHexEdit(THostCall& c) {
  c.ResultInt(OnUi([host = Host(c)] {
    auto* page = HexPage(host);
    return page ? page->DataSize() : 0;
  }));
}

void SetSizeHexEdit(THostCall& c) {
  const int64_t size = c.Int(0);
  if (size > hexedit::kMaxBufferSize) {
    c.Raise("SetSizeHexEdit: " + hexedit::BufferLimitMessage(size));
    return;
  }
  OnUi([host = Host(c), size] {
    auto* page = HexPage(host);
    if (page && size >= 1) page->SetDataSize(size - 1);
  });
}

void RefreshHexEdit(THostCall& c) {
  OnUi([host = Host(c)] {
    if (auto* page = HexPage(host)) page->Refresh();
  });
}

void GetByteHexEdit(THostCall& c) {
  const int64_t offset = c.Int(0);
  c.ResultInt(OnUi([host = Host(c), offset]() -> int {
    auto* page = HexPage(host);
    if (!page || offset < 0 || offset >= page->DataSize()) return 0;
    return page->GetByte(offset);
  }));
}

// No repaint, no modified flag, no undo step: a script fills buffers byte by byte.
void SetByteHexEdit(THostCall& c) {
  const int64_t offset = c.Int(0);
  const auto value = static_cast<uint8_t>(c.Int(1));
  OnUi([host = Host(c), offset, value] {
    auto* page = HexPage(host);
    if (page && offset >= 0 && offset < page->DataSize()) page->SetByte(offset, value);
  });
}

// ---- Messages -------------------------------------------------------------------------

void AddMsgDebug(THostCall& c) {
  OnUi([host = Host(c), msg = std::string(c.Str(0))] {
    if (host) host->AddMsgDebug(msg);
  });
}

// ---- Analyser -------------------------------------------------------------------------

IScriptAnalyserPage* AnalyserPage(IScriptHost* host) {
  return host ? host->CurrentAnalyserPage() : nullptr;
}

// Entry pos of the current trace: its level byte, and SamplePos moves there. False (and
// nothing changed) without a trace or for a pos outside it.
bool SampleAt(const THostCall& c, int64_t pos, uint8_t& level) {
  const int level16 = OnUi([host = Host(c), pos]() -> int {
    auto* page = AnalyserPage(host);
    if (!page || pos < 0 || pos >= page->Count()) return -1;
    return page->Level(static_cast<int32_t>(pos));
  });
  if (level16 < 0) return false;
  level = static_cast<uint8_t>(level16);
  g_state.SamplePos = static_cast<int32_t>(pos);
  return true;
}

void SetSampleVars(THostCall& c, int first, uint8_t level) {
  for (int i = 0; i < 4; ++i) c.SetBool(first + i, (level >> (7 - i)) & 1);
}

void GetSample(THostCall& c) {
  uint8_t level = 0;
  const bool ok = SampleAt(c, c.Int(0), level);
  if (ok) SetSampleVars(c, 1, level);
  c.ResultBool(ok);
}

void GetNextSample(THostCall& c) {
  uint8_t level = 0;
  const bool ok = SampleAt(c, int64_t{g_state.SamplePos} + 1, level);
  if (ok) SetSampleVars(c, 0, level);
  c.ResultBool(ok);
}

// The level of one line as GetSample reads it (so a valid pos also becomes SamplePos).
template <int kBit>
void GetSampleIn(THostCall& c) {
  uint8_t level = 0;
  c.ResultBool(SampleAt(c, c.Int(0), level) && ((level >> kBit) & 1));
}

void SetSamplePos(THostCall& c) {
  const int64_t pos = c.Int(0);
  const bool ok = OnUi([host = Host(c), pos] {
    auto* page = AnalyserPage(host);
    return page && pos >= 0 && pos < page->Count();
  });
  if (ok) g_state.SamplePos = static_cast<int32_t>(pos);
  c.ResultBool(ok);
}

void GetSampleCount(THostCall& c) {
  c.ResultInt(OnUi([host = Host(c)] {
    auto* page = AnalyserPage(host);
    return page ? page->Count() : 0;
  }));
}

// The time in µs at which entry pos ends; the product in 64 bits, the result in 32.
void PosToTimeSample(THostCall& c) {
  const int64_t pos = c.Int(0);
  const uint64_t us = OnUi([host = Host(c), pos]() -> uint64_t {
    auto* page = AnalyserPage(host);
    if (!page || pos < 0 || pos >= page->Count()) return 0;
    return uint64_t{page->EndSample(static_cast<int32_t>(pos))} * page->Period() / 1000;
  });
  c.ResultInt(static_cast<int32_t>(static_cast<uint32_t>(us)));
}

void AddMsgAnalyser(THostCall& c) {
  OnUi([host = Host(c), msg = std::string(c.Str(0))] {
    if (auto* page = AnalyserPage(host)) page->AddDecodeLine(msg);
  });
}

void ClearMsgsAnalyser(THostCall& c) {
  OnUi([host = Host(c)] {
    if (auto* page = AnalyserPage(host)) page->ClearDecodeList();
  });
}

// ---- Lines, ports, timing -------------------------------------------------------------

std::string IntToHexText(int64_t value, int64_t digits) {
  // Digits beyond this only pad with zeros; the cap keeps a wild value from eating memory.
  constexpr int64_t kMaxDigits = 4096;
  return base::Format("%.*x", static_cast<int32_t>(std::clamp<int64_t>(digits, 0, kMaxDigits)),
                      static_cast<uint32_t>(value));
}

void ReadByteCom(THostCall& c) {
  uint8_t data = static_cast<uint8_t>(c.Int(0));
  const bool ok = hw::ReadByteCom(data);
  if (ok) c.SetInt(0, data);
  c.ResultBool(ok);
}

#define VX_PROC(decl, body)  \
  {                          \
    decl, [](THostCall& c) { \
      (void)c;               \
      body;                  \
    }                        \
  }
#define VX_BOOL(decl, expr)                        \
  {                                                \
    decl, [](THostCall& c) { c.ResultBool(expr); } \
  }

const std::array<TLibraryRoutine, kLibraryRoutineCount> kLibrary{{
    // msimport
    VX_PROC("procedure ShowMsgs;", OnUi([] { framework::MessageForm().Show(); })),
    VX_PROC("procedure AddMsg( msg: string );",
            OnUi([msg = std::string(c.Str(0))] { framework::MessageForm().Add(msg); })),
    VX_PROC("procedure ClearMsgs;", OnUi([] { framework::MessageForm().ClearMessagesClick(); })),
    VX_PROC("procedure HideMsgs;", OnUi([] { framework::MessageForm().Hide(); })),
    {"procedure AddMsgDebug( msg: string );", AddMsgDebug},
    // heimport
    {"procedure ShowHexEdit;", ShowHexEdit},
    {"procedure HideHexEdit;", HideHexEdit},
    {"function GetSizeHexEdit: integer;", GetSizeHexEdit},
    {"procedure SetSizeHexEdit( size: integer );", SetSizeHexEdit},
    {"procedure RefreshHexEdit;", RefreshHexEdit},
    {"function GetByteHexEdit( offset: integer ): integer;", GetByteHexEdit},
    {"procedure SetByteHexEdit( offset: integer; value: byte );", SetByteHexEdit},
    // ioimport
    VX_PROC("procedure Out1_hi;", hw::Out1_hi()),
    VX_PROC("procedure Out1_lo;", hw::Out1_lo()),
    VX_PROC("procedure Out2_hi;", hw::Out2_hi()),
    VX_PROC("procedure Out2_lo;", hw::Out2_lo()),
    VX_PROC("procedure Out3_hi;", hw::Out3_hi()),
    VX_PROC("procedure Out3_lo;", hw::Out3_lo()),
    VX_PROC("procedure Out4_hi;", hw::Out4_hi()),
    VX_PROC("procedure Out4_lo;", hw::Out4_lo()),
    VX_PROC("procedure Out5_hi;", hw::Out5_hi()),
    VX_PROC("procedure Out5_lo;", hw::Out5_lo()),
    VX_PROC("procedure Out6_hi;", hw::Out6_hi()),
    VX_PROC("procedure Out6_lo;", hw::Out6_lo()),
    VX_PROC("procedure Out7_hi;", hw::Out7_hi()),
    VX_PROC("procedure Out7_lo;", hw::Out7_lo()),
    VX_PROC("procedure Out8_hi;", hw::Out8_hi()),
    VX_PROC("procedure Out8_lo;", hw::Out8_lo()),
    VX_BOOL("function Check_In1: boolean;", hw::Check_In1()),
    VX_BOOL("function Check_In2: boolean;", hw::Check_In2()),
    VX_BOOL("function Check_In3: boolean;", hw::Check_In3()),
    VX_BOOL("function Check_In4: boolean;", hw::Check_In4()),
    VX_BOOL("function Check_NotIn1: boolean;", hw::Check_NotIn1()),
    VX_BOOL("function Check_NotIn2: boolean;", hw::Check_NotIn2()),
    VX_BOOL("function Check_NotIn3: boolean;", hw::Check_NotIn3()),
    VX_BOOL("function Check_NotIn4: boolean;", hw::Check_NotIn4()),
    VX_BOOL("function Check_StopBtn: boolean;", hw::Check_StopBtn()),
    VX_BOOL("function Check_NotStopBtn: boolean;", hw::Check_NotStopBtn()),
    VX_PROC("procedure PowerOn;", hw::PowerOn()),
    VX_PROC("procedure PowerOff;", hw::PowerOff()),
    VX_PROC("procedure WaitCycles( cycles: integer );",
            W(static_cast<uint32_t>(c.Int(0)), Exec(c))),
    VX_PROC("procedure Wait( Time: integer );",
            W(static_cast<uint32_t>(hw::TimeToCycle(static_cast<int32_t>(c.Int(0)))), Exec(c))),
    VX_PROC("function TimeToCycle( time: integer ): integer;",
            c.ResultInt(hw::TimeToCycle(static_cast<int32_t>(c.Int(0))))),
    VX_PROC("procedure SetOutputs( value: byte );", hw::SetOutputs(static_cast<uint8_t>(c.Int(0)))),
    VX_PROC("function ReadPort( address: word ): integer;",
            c.ResultInt(hw::ReadPort(static_cast<uint16_t>(c.Int(0))))),
    VX_PROC("procedure WritePort( address: word; value: byte );",
            hw::WritePort(static_cast<uint16_t>(c.Int(0)), static_cast<uint8_t>(c.Int(1)))),
    VX_PROC("function GetLPTPort: integer;", c.ResultInt(hw::GetLPTPort())),
    VX_PROC("function GetComPort: integer;", c.ResultInt(hw::GetComPort())),
    VX_PROC("function IntToHex( Value: Integer; Digits: Integer ): string;",
            c.ResultStr(IntToHexText(c.Int(0), c.Int(1)))),
    VX_PROC("procedure RTS_hi;", hw::RTS_hi()),
    VX_PROC("procedure RTS_lo;", hw::RTS_lo()),
    VX_PROC("procedure DTR_hi;", hw::DTR_hi()),
    VX_PROC("procedure DTR_lo;", hw::DTR_lo()),
    VX_PROC("procedure TXD_hi;", hw::TXD_hi()),
    VX_PROC("procedure TXD_lo;", hw::TXD_lo()),
    VX_BOOL("function Check_CTS: boolean;", hw::Check_CTS()),
    VX_BOOL("function Check_NotCTS: boolean;", hw::Check_NotCTS()),
    VX_BOOL("function ConfigCom( baud:integer; data, parity, stop: byte ): boolean;",
            hw::ConfigCom(static_cast<int32_t>(c.Int(0)), static_cast<uint8_t>(c.Int(1)),
                          static_cast<uint8_t>(c.Int(2)), static_cast<uint8_t>(c.Int(3)))),
    {"function  ReadByteCom( var data: Byte ): boolean;", ReadByteCom},
    VX_BOOL("function  WriteByteCom( data: Byte ): boolean;",
            hw::WriteByteCom(static_cast<uint8_t>(c.Int(0)))),
    // laimport
    {"function GetSample_In1( pos: Integer ): boolean;", GetSampleIn<7>},
    {"function GetSample_In2( pos: Integer ): boolean;", GetSampleIn<6>},
    {"function GetSample_In3( pos: Integer ): boolean;", GetSampleIn<5>},
    {"function GetSample_In4( pos: Integer ): boolean;", GetSampleIn<4>},
    {"function GetSample( pos: integer; var In1, In2, In3, In4: boolean ): boolean;", GetSample},
    {"function GetNextSample( var In1, In2, In3, In4: boolean ): boolean;", GetNextSample},
    {"function SetSamplePos( pos: integer ): boolean;", SetSamplePos},
    VX_PROC("function GetSamplePos: Integer;", c.ResultInt(g_state.SamplePos.load())),
    {"function GetSampleCount: integer;", GetSampleCount},
    {"procedure AddMsgAnalyser( msg: string );", AddMsgAnalyser},
    {"procedure ClearMsgsAnalyser;", ClearMsgsAnalyser},
    {"function PosToTimeSample( pos: integer ): integer;", PosToTimeSample},
    // i2cimport
    VX_PROC("procedure ConfigI2C( ClockTime, WriteTime: integer );",
            ConfigI2C(static_cast<int32_t>(c.Int(0)), static_cast<int32_t>(c.Int(1)), Exec(c))),
    VX_PROC("procedure StopI2C;", StopI2C(Exec(c))),
    VX_PROC("procedure StartI2C;", StartI2C(Exec(c))),
    VX_PROC("function ReadByteI2C( var data: byte ): boolean;",
            c.SetInt(0, ReadByteI2C(false, Exec(c)));
            c.ResultBool(true)),
    VX_PROC("function ReadByteAI2C( var data: byte ): boolean;",
            c.SetInt(0, ReadByteI2C(true, Exec(c)));
            c.ResultBool(true)),
    VX_BOOL("function WriteByteI2C( data: byte ): boolean;",
            WriteByteI2C(static_cast<uint8_t>(c.Int(0)), false, Exec(c))),
    VX_BOOL("function WriteByteAI2C( data: byte ): boolean;",
            WriteByteI2C(static_cast<uint8_t>(c.Int(0)), true, Exec(c))),
    VX_PROC("procedure WaitWriteTimeI2C;", W(g_state.I2cWriteCycles, Exec(c))),
    // spiimport
    VX_PROC("procedure ConfigSPI( ClockTime, WriteTime: integer );",
            ConfigSPI(static_cast<int32_t>(c.Int(0)), static_cast<int32_t>(c.Int(1)))),
    VX_PROC("procedure StopSPI;", StopSPI()),
    VX_PROC("procedure StartSPI;", StartSPI()),
    VX_PROC("function ReadByteSPI( var data: byte ): boolean;", c.SetInt(0, ReadByteSPI(Exec(c)));
            c.ResultBool(true)),
    VX_PROC("function WriteByteSPI( data: byte ): boolean;",
            WriteByteSPI(static_cast<uint8_t>(c.Int(0)), Exec(c));
            c.ResultBool(true)),
    VX_PROC("procedure WaitWriteTimeSPI;", W(g_state.SpiWriteCycles, Exec(c))),
}};

#undef VX_PROC
#undef VX_BOOL

}  // namespace

TScriptLibraryState& LibraryState() { return g_state; }

void ResetLibraryState() {
  g_state.I2cClockCycles = 0;
  g_state.I2cWriteCycles = 0;
  g_state.SpiClockCycles = 0;
  g_state.SpiWriteCycles = 0;
  g_state.SamplePos = 0;
}

std::span<const TLibraryRoutine> LibraryRoutines() { return kLibrary; }

bool DeclareLibrary(engine::TCompiler& compiler, const std::string& unitName) {
  if (unitName != "SYSTEM") {
    compiler.ReportError("Unknown unit " + unitName + ": a script can use SYSTEM only");
    return false;
  }
  bool ok = true;
  for (const auto& r : kLibrary) ok = compiler.AddRoutine(r.Declaration) && ok;
  compiler.DeclareStandardLibrary();
  return ok;
}

bool RegisterLibrary(engine::TExecutor& exec, IScriptHost* host) {
  bool ok = true;
  for (const auto& r : kLibrary) {
    std::string name;
    const auto shape = engine::TCallShape::FromDeclaration(r.Declaration, &name);
    if (!shape) {
      ok = false;
      continue;
    }
    ok = exec.Bind(name, *shape, r.Fn, host) && ok;  // Bind keys it in upper case
  }
  exec.BindStandardLibrary();
  return ok;
}

// ---- Waits and bus masters ------------------------------------------------------------

void ScriptWaitCycles(uint32_t cycles, const TExecutor* exec) {
  while (cycles > kWaitSlice) {
    hw::WaitCycles(kWaitSlice);
    cycles -= kWaitSlice;
    if (exec && exec->StopRequested()) return;
  }
  hw::WaitCycles(cycles);
}

namespace {
void WI2C(const TExecutor* exec) { W(g_state.I2cClockCycles, exec); }
void WSPI(const TExecutor* exec) { W(g_state.SpiClockCycles, exec); }

// The masters drive the lines through the shared DataShadow, so a script's own line
// operations in between see the levels the masters left.
using TSharedLines = hw::TLineDriver<hw::TCopy::Shared>;

struct TI2CWiring {
  static constexpr hw::TLine Scl = hw::TLine::Out5, Sda = hw::TLine::Out4, SdaIn = hw::TLine::In2;
};
struct TSpiWiring {
  static constexpr hw::TLine Cs = hw::TLine::Out3, Si = hw::TLine::Out4, Sck = hw::TLine::Out5,
                             So = hw::TLine::In3;
};
}  // namespace

void ConfigI2C(int32_t clockTime, int32_t writeTime, const TExecutor* exec) {
  StopI2C(exec);  // with the timing in force until now
  g_state.I2cClockCycles = static_cast<uint32_t>(hw::TimeToCycle(clockTime));
  g_state.I2cWriteCycles = static_cast<uint32_t>(hw::TimeToCycle(writeTime));
}

void StopI2C(const TExecutor* exec) {
  using L = TI2CWiring;
  TSharedLines lines;
  lines.Lo(L::Scl);
  lines.Lo(L::Sda);
  lines.Hi(L::Scl);
  WI2C(exec);
  WI2C(exec);
  lines.Hi(L::Sda);
  WI2C(exec);
  WI2C(exec);
}

void StartI2C(const TExecutor* exec) {
  using L = TI2CWiring;
  TSharedLines lines;
  lines.Lo(L::Scl);
  lines.Hi(L::Sda);
  lines.Hi(L::Scl);
  WI2C(exec);
  lines.Lo(L::Sda);
  WI2C(exec);
  lines.Lo(L::Scl);
  WI2C(exec);
}

uint8_t ReadByteI2C(bool acknowledge, const TExecutor* exec) {
  using L = TI2CWiring;
  TSharedLines lines;
  uint8_t data = 0;
  lines.Hi(L::Sda);
  for (int i = 0; i < 8; ++i) {
    lines.Hi(L::Scl);
    WI2C(exec);
    data = static_cast<uint8_t>((data << 1) | (lines.In(L::SdaIn) ? 1 : 0));
    lines.Lo(L::Scl);
    WI2C(exec);
  }
  if (acknowledge) {
    lines.Lo(L::Sda);
    lines.Hi(L::Scl);
    WI2C(exec);
    lines.Lo(L::Scl);
    lines.Hi(L::Sda);
  }
  return data;
}

bool WriteByteI2C(uint8_t data, bool readAcknowledge, const TExecutor* exec) {
  using L = TI2CWiring;
  TSharedLines lines;
  for (int i = 7; i >= 0; --i) {
    lines.Set(L::Sda, ((data >> i) & 1) != 0);
    lines.Hi(L::Scl);
    WI2C(exec);
    lines.Lo(L::Scl);
    WI2C(exec);
  }
  if (!readAcknowledge) return true;
  lines.Hi(L::Sda);
  lines.Hi(L::Scl);
  WI2C(exec);
  const bool acknowledged = !lines.In(L::SdaIn);
  lines.Lo(L::Scl);
  return acknowledged;
}

void ConfigSPI(int32_t clockTime, int32_t writeTime) {
  StopSPI();
  g_state.SpiClockCycles = static_cast<uint32_t>(hw::TimeToCycle(clockTime));
  g_state.SpiWriteCycles = static_cast<uint32_t>(hw::TimeToCycle(writeTime));
}

void StopSPI() {
  using L = TSpiWiring;
  TSharedLines lines;
  lines.Hi(L::Cs);
  lines.Lo(L::Sck);
  lines.Lo(L::Si);
}

void StartSPI() {
  using L = TSpiWiring;
  TSharedLines lines;
  lines.Lo(L::Sck);
  lines.Lo(L::Si);
  lines.Lo(L::Cs);
}

uint8_t ReadByteSPI(const TExecutor* exec) {
  using L = TSpiWiring;
  TSharedLines lines;
  uint8_t data = 0;
  for (int i = 0; i < 8; ++i) {
    lines.Hi(L::Sck);
    WSPI(exec);
    data = static_cast<uint8_t>((data << 1) | (lines.In(L::So) ? 1 : 0));
    lines.Lo(L::Sck);
    WSPI(exec);
  }
  return data;
}

void WriteByteSPI(uint8_t data, const TExecutor* exec) {
  using L = TSpiWiring;
  TSharedLines lines;
  for (int i = 7; i >= 0; --i) {
    lines.Set(L::Si, ((data >> i) & 1) != 0);
    lines.Hi(L::Sck);
    WSPI(exec);
    lines.Lo(L::Sck);
    WSPI(exec);
  }
}

}  // namespace script
