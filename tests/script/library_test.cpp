// The script function library end to end on the bench: script -> engine -> library ->
// port back end -> virtual chip, with the probe checking what went over the lines.
#include "script/library.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "devices/i2c_bus_probe.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "hw/timing.h"
#include "script/script_windows.h"
#include "sim/chips.h"
#include "sim/chips/i2c_eeprom.h"
#include "support/bench_fixture.h"

namespace {

using script::engine::TCompiler;
using script::engine::TExecutor;
using script::engine::TRunState;
using sim::TLine;

// The windows of the tests, plus the editor's message pane.
class TTestHost final : public script::IScriptHost {
 public:
  hexedit::TBytescope* CurrentHexPage() override { return windows.CurrentHexPage(); }
  void ShowHexEditWindow() override { windows.ShowHexEditWindow(); }
  void HideHexEditWindow() override { windows.HideHexEditWindow(); }
  script::IScriptAnalyserPage* CurrentAnalyserPage() override {
    return windows.CurrentAnalyserPage();
  }
  void AddMsgDebug(const std::string& msg) override { debug += msg + "\n"; }

  script::TScriptWindows windows;
  std::string debug;
};

class ScriptLibraryTest : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    script::ResetLibraryState();
    // What every run starts with.
    script::ConfigI2C(20, 10000);
    script::ConfigSPI(20, 10000);
  }
  void TearDown() override {
    script::ResetLibraryState();
    CalibratedBenchTest::TearDown();
  }

  // Compiles `body` inside a program with a few variables, runs it on this thread and
  // returns the AddMsgDebug lines; a compile or run failure fails the test.
  std::string Run(const std::string& body) {
    const std::string src =
        "program T;\nvar b, b1, b2, b3, b4: Boolean; d: Byte; i: Integer; s: string;\nbegin\n" +
        body + "\nend.";
    TCompiler c;
    c.SetUnitCallback(script::DeclareLibrary);
    if (!c.Compile(src)) {
      ADD_FAILURE() << c.Messages().back().ToString() << "\n" << src;
      return {};
    }
    std::string code;
    EXPECT_TRUE(c.GetByteCode(code));
    TExecutor e;
    EXPECT_TRUE(script::RegisterLibrary(e, &host));
    EXPECT_EQ(e.LoadByteCode(code), 0);
    host.debug.clear();
    EXPECT_TRUE(e.Run()) << e.ExceptionText() << "\n" << src;
    EXPECT_EQ(e.State(), TRunState::Finished);
    return host.debug;
  }

  static std::vector<uint8_t> RandomImage(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }

  TTestHost host;
};

// The whole library, character for character and in this order, with a call of each:
// every declaration compiles and every routine binds with the shape of its declaration.
TEST_F(ScriptLibraryTest, EveryDeclarationIsRegisteredInOrderAndBinds) {
  struct Row {
    const char* decl;
    const char* call;
  };
  const Row rows[] = {
      {"procedure ShowMsgs;", "ShowMsgs"},
      {"procedure AddMsg( msg: string );", "AddMsg('m')"},
      {"procedure ClearMsgs;", "ClearMsgs"},
      {"procedure HideMsgs;", "HideMsgs"},
      {"procedure AddMsgDebug( msg: string );", "AddMsgDebug('d')"},
      {"procedure ShowHexEdit;", "ShowHexEdit"},
      {"procedure HideHexEdit;", "HideHexEdit"},
      {"function GetSizeHexEdit: integer;", "i := GetSizeHexEdit"},
      {"procedure SetSizeHexEdit( size: integer );", "SetSizeHexEdit(4)"},
      {"procedure RefreshHexEdit;", "RefreshHexEdit"},
      {"function GetByteHexEdit( offset: integer ): integer;", "i := GetByteHexEdit(0)"},
      {"procedure SetByteHexEdit( offset: integer; value: byte );", "SetByteHexEdit(0, 1)"},
      {"procedure Out1_hi;", "Out1_hi"},
      {"procedure Out1_lo;", "Out1_lo"},
      {"procedure Out2_hi;", "Out2_hi"},
      {"procedure Out2_lo;", "Out2_lo"},
      {"procedure Out3_hi;", "Out3_hi"},
      {"procedure Out3_lo;", "Out3_lo"},
      {"procedure Out4_hi;", "Out4_hi"},
      {"procedure Out4_lo;", "Out4_lo"},
      {"procedure Out5_hi;", "Out5_hi"},
      {"procedure Out5_lo;", "Out5_lo"},
      {"procedure Out6_hi;", "Out6_hi"},
      {"procedure Out6_lo;", "Out6_lo"},
      {"procedure Out7_hi;", "Out7_hi"},
      {"procedure Out7_lo;", "Out7_lo"},
      {"procedure Out8_hi;", "Out8_hi"},
      {"procedure Out8_lo;", "Out8_lo"},
      {"function Check_In1: boolean;", "b := Check_In1"},
      {"function Check_In2: boolean;", "b := Check_In2"},
      {"function Check_In3: boolean;", "b := Check_In3"},
      {"function Check_In4: boolean;", "b := Check_In4"},
      {"function Check_NotIn1: boolean;", "b := Check_NotIn1"},
      {"function Check_NotIn2: boolean;", "b := Check_NotIn2"},
      {"function Check_NotIn3: boolean;", "b := Check_NotIn3"},
      {"function Check_NotIn4: boolean;", "b := Check_NotIn4"},
      {"function Check_StopBtn: boolean;", "b := Check_StopBtn"},
      {"function Check_NotStopBtn: boolean;", "b := Check_NotStopBtn"},
      {"procedure PowerOn;", "PowerOn"},
      {"procedure PowerOff;", "PowerOff"},
      {"procedure WaitCycles( cycles: integer );", "WaitCycles(1)"},
      {"procedure Wait( Time: integer );", "Wait(1)"},
      {"function TimeToCycle( time: integer ): integer;", "i := TimeToCycle(1)"},
      {"procedure SetOutputs( value: byte );", "SetOutputs($FF)"},
      {"function ReadPort( address: word ): integer;", "i := ReadPort($379)"},
      {"procedure WritePort( address: word; value: byte );", "WritePort($378, 0)"},
      {"function GetLPTPort: integer;", "i := GetLPTPort"},
      {"function GetComPort: integer;", "i := GetComPort"},
      {"function IntToHex( Value: Integer; Digits: Integer ): string;", "s := IntToHex(1, 2)"},
      {"procedure RTS_hi;", "RTS_hi"},
      {"procedure RTS_lo;", "RTS_lo"},
      {"procedure DTR_hi;", "DTR_hi"},
      {"procedure DTR_lo;", "DTR_lo"},
      {"procedure TXD_hi;", "TXD_hi"},
      {"procedure TXD_lo;", "TXD_lo"},
      {"function Check_CTS: boolean;", "b := Check_CTS"},
      {"function Check_NotCTS: boolean;", "b := Check_NotCTS"},
      {"function ConfigCom( baud:integer; data, parity, stop: byte ): boolean;",
       "b := ConfigCom(9600, 8, 0, 0)"},
      {"function  ReadByteCom( var data: Byte ): boolean;", "b := ReadByteCom(d)"},
      {"function  WriteByteCom( data: Byte ): boolean;", "b := WriteByteCom(1)"},
      {"function GetSample_In1( pos: Integer ): boolean;", "b := GetSample_In1(0)"},
      {"function GetSample_In2( pos: Integer ): boolean;", "b := GetSample_In2(0)"},
      {"function GetSample_In3( pos: Integer ): boolean;", "b := GetSample_In3(0)"},
      {"function GetSample_In4( pos: Integer ): boolean;", "b := GetSample_In4(0)"},
      {"function GetSample( pos: integer; var In1, In2, In3, In4: boolean ): boolean;",
       "b := GetSample(0, b1, b2, b3, b4)"},
      {"function GetNextSample( var In1, In2, In3, In4: boolean ): boolean;",
       "b := GetNextSample(b1, b2, b3, b4)"},
      {"function SetSamplePos( pos: integer ): boolean;", "b := SetSamplePos(0)"},
      {"function GetSamplePos: Integer;", "i := GetSamplePos"},
      {"function GetSampleCount: integer;", "i := GetSampleCount"},
      {"procedure AddMsgAnalyser( msg: string );", "AddMsgAnalyser('a')"},
      {"procedure ClearMsgsAnalyser;", "ClearMsgsAnalyser"},
      {"function PosToTimeSample( pos: integer ): integer;", "i := PosToTimeSample(0)"},
      {"procedure ConfigI2C( ClockTime, WriteTime: integer );", "ConfigI2C(20, 100)"},
      {"procedure StopI2C;", "StopI2C"},
      {"procedure StartI2C;", "StartI2C"},
      {"function ReadByteI2C( var data: byte ): boolean;", "b := ReadByteI2C(d)"},
      {"function ReadByteAI2C( var data: byte ): boolean;", "b := ReadByteAI2C(d)"},
      {"function WriteByteI2C( data: byte ): boolean;", "b := WriteByteI2C(1)"},
      {"function WriteByteAI2C( data: byte ): boolean;", "b := WriteByteAI2C(1)"},
      {"procedure WaitWriteTimeI2C;", "WaitWriteTimeI2C"},
      {"procedure ConfigSPI( ClockTime, WriteTime: integer );", "ConfigSPI(20, 100)"},
      {"procedure StopSPI;", "StopSPI"},
      {"procedure StartSPI;", "StartSPI"},
      {"function ReadByteSPI( var data: byte ): boolean;", "b := ReadByteSPI(d)"},
      {"function WriteByteSPI( data: byte ): boolean;", "b := WriteByteSPI(1)"},
      {"procedure WaitWriteTimeSPI;", "WaitWriteTimeSPI"},
  };
  const auto library = script::LibraryRoutines();
  ASSERT_EQ(library.size(), std::size(rows));
  std::string body;
  for (size_t i = 0; i < library.size(); ++i) {
    EXPECT_STREQ(library[i].Declaration, rows[i].decl) << "row " << i;
    body += std::string(rows[i].call) + ";\n";
  }
  hexedit::TBytescope page;
  script::TTracePage trace;
  host.windows.HexPage = &page;
  host.windows.AnalyserPage = &trace;
  EXPECT_EQ(Run(body), "d\n");

  // Each declaration on its own compiles, and any other unit is refused.
  TCompiler c;
  c.SetUnitCallback(script::DeclareLibrary);
  EXPECT_TRUE(c.Compile("program P; uses System; begin end."));
  EXPECT_FALSE(c.Compile("program P;\nuses Windows;\nbegin end."));
  ASSERT_FALSE(c.Messages().empty());
  EXPECT_TRUE(c.Messages().back().IsError());
  EXPECT_EQ(c.Messages().back().line, 2);
}

TEST_F(ScriptLibraryTest, AnalyserRoutinesWalkTheCurrentPagesTrace) {
  script::TTracePage page;
  page.Trace.Data = {0x00, 0x80, 0x40, 0x30};
  page.Trace.Times = {0, 1000, 2500, 4000000000u};
  page.Trace.Count = 4;
  page.Trace.Header.Period = 700;
  host.windows.AnalyserPage = &page;

  // Booleans as 0/1 so a line reads at a glance.
  const std::string bits =
      "AddMsgDebug(IntToStr(Ord(b)) + ' ' + IntToStr(Ord(b1)) + IntToStr(Ord(b2)) + "
      "IntToStr(Ord(b3)) + IntToStr(Ord(b4)) + ' pos ' + IntToStr(GetSamplePos));\n";
  EXPECT_EQ(Run("AddMsgDebug(IntToStr(GetSampleCount));\n"
                "b := GetSample(1, b1, b2, b3, b4); " +
                bits +
                "b1 := False; b2 := True; b3 := False; b4 := True;\n"
                "b := GetSample(-1, b1, b2, b3, b4); " +
                bits +  // nothing changes
                "b := GetSample(4, b1, b2, b3, b4); " + bits +
                "b := GetNextSample(b1, b2, b3, b4); " + bits + "b := SetSamplePos(3); " + bits +
                "b := GetNextSample(b1, b2, b3, b4); " + bits +  // on the last entry
                "b := SetSamplePos(4); " + bits +
                "AddMsgDebug(IntToStr(PosToTimeSample(1)) + ' ' + IntToStr(PosToTimeSample(3)) "
                "+ ' ' + IntToStr(PosToTimeSample(4)) + ' ' + IntToStr(PosToTimeSample(-1)));\n"
                "b := GetSample_In2(2); " +
                bits +  // reads as GetSample: pos 2 is current now
                "b := GetSample_In1(2); " + bits +
                "AddMsgAnalyser('S A0'); ClearMsgsAnalyser; AddMsgAnalyser('P');"),
            "4\n"
            "1 1000 pos 1\n"
            "0 0101 pos 1\n"
            "0 0101 pos 1\n"
            "1 0100 pos 2\n"
            "1 0100 pos 3\n"
            "0 0100 pos 3\n"
            "0 0100 pos 3\n"
            // 1000 x 700 ns = 700 µs; 4e9 x 700 / 1000 needs 64 bits and is kept to 32.
            "700 " +
                std::to_string(static_cast<int32_t>(static_cast<uint32_t>(2800000000ull))) +
                " 0 0\n"
                "1 0100 pos 2\n"
                "0 0100 pos 2\n");
  EXPECT_EQ(page.DecodeList, std::vector<std::string>{"P"});

  // SamplePos outlives the run; without a page nothing is there and nothing changes.
  host.windows.AnalyserPage = nullptr;
  EXPECT_EQ(Run("b := GetSample(0, b1, b2, b3, b4); " + bits +
                "AddMsgDebug(IntToStr(GetSampleCount) + IntToStr(PosToTimeSample(0)));"
                "AddMsgAnalyser('x'); ClearMsgsAnalyser;"),
            "0 0000 pos 2\n00\n");
}

TEST_F(ScriptLibraryTest, HexEditRoutinesUseTheCurrentPageWithinItsSize) {
  hexedit::TBytescope page;
  page.TakeContent({1, 2, 3, 4}, "buf.bin");
  host.windows.HexPage = &page;
  EXPECT_EQ(Run("AddMsgDebug(IntToStr(GetSizeHexEdit) + ' ' + IntToStr(GetByteHexEdit(3)) + ' ' + "
                "IntToStr(GetByteHexEdit(4)) + ' ' + IntToStr(GetByteHexEdit(-1)));\n"
                "SetByteHexEdit(4, 1); SetByteHexEdit(-1, 1); SetByteHexEdit(0, 200);\n"
                "SetSizeHexEdit(0); AddMsgDebug(IntToStr(GetSizeHexEdit));\n"
                "ShowHexEdit;"),
            "4 4 0 0\n4\n");
  EXPECT_EQ(std::vector<uint8_t>(page.Bytes().begin(), page.Bytes().end()),
            (std::vector<uint8_t>{200, 2, 3, 4}));
  // A script's byte stores are no edits: no modified flag, no undo step.
  EXPECT_FALSE(page.Modified());
  EXPECT_FALSE(page.CanUndo());
  EXPECT_TRUE(host.windows.HexEditVisible);

  EXPECT_EQ(Run("SetSizeHexEdit(6); AddMsgDebug(IntToStr(GetSizeHexEdit) + ' ' + "
                "IntToStr(GetByteHexEdit(5))); HideHexEdit;"),
            "6 0\n");
  EXPECT_FALSE(host.windows.HexEditVisible);

  host.windows.HexPage = nullptr;
  EXPECT_EQ(Run("SetByteHexEdit(0, 9); SetSizeHexEdit(9); ShowHexEdit;"
                "AddMsgDebug(IntToStr(GetSizeHexEdit) + IntToStr(GetByteHexEdit(0)));"),
            "00\n");
  EXPECT_FALSE(host.windows.HexEditVisible);  // nothing to show without a page
}

TEST_F(ScriptLibraryTest, ASizeBeyondTheBufferLimitStopsTheScriptAndChangesNothing) {
  hexedit::TBytescope page;
  page.TakeContent({1, 2, 3, 4}, "buf.bin");
  host.windows.HexPage = &page;
  TCompiler c;
  c.SetUnitCallback(script::DeclareLibrary);
  ASSERT_TRUE(c.Compile("program T;\nbegin\nSetSizeHexEdit(2000000000);\nend."));
  std::string code;
  ASSERT_TRUE(c.GetByteCode(code));
  TExecutor e;
  ASSERT_TRUE(script::RegisterLibrary(e, &host));
  ASSERT_EQ(e.LoadByteCode(code), 0);
  EXPECT_FALSE(e.Run());
  EXPECT_NE(e.ExceptionText().find("SetSizeHexEdit: The buffer would hold 2000000000 bytes, "
                                   "more than its limit of 268435456 bytes"),
            std::string::npos)
      << e.ExceptionText();
  EXPECT_EQ(page.DataSize(), 4);
  host.windows.HexPage = nullptr;
}

TEST_F(ScriptLibraryTest, MessageWindowAndIntToHex) {
  EXPECT_EQ(Run("AddMsg('one'); AddMsg('two');\n"
                "AddMsgDebug(IntToHex(255, 4) + ' ' + IntToHex(-1, 2) + ' ' + IntToHex(0, 0) + "
                "' ' + IntToHex($ABC, 2) + ' ' + IntToHex(26, -3));"),
            "00FF FFFFFFFF 0 ABC 1A\n");
  auto& messages = framework::MessageForm();
  EXPECT_EQ(std::vector<std::string>(messages.MessageList().begin(), messages.MessageList().end()),
            (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(messages.Visible());  // AddMsg does not bring the window up
  Run("ShowMsgs;");
  EXPECT_TRUE(messages.Visible());
  Run("ClearMsgs; HideMsgs;");
  EXPECT_TRUE(messages.MessageList().empty());
  EXPECT_FALSE(messages.Visible());
}

TEST_F(ScriptLibraryTest, LineAndPortRoutines) {
  bench->SetFloatLevel(TLine::In1, true);
  bench->SetFloatLevel(TLine::In2, false);
  bench->SetFloatLevel(TLine::In3, true);
  bench->SetFloatLevel(TLine::In4, false);
  EXPECT_EQ(Run("AddMsgDebug(IntToStr(Ord(Check_In1)) + IntToStr(Ord(Check_In2)) + "
                "IntToStr(Ord(Check_In3)) + IntToStr(Ord(Check_In4)) + ' ' + "
                "IntToStr(Ord(Check_NotIn1)) + IntToStr(Ord(Check_NotIn2)) + "
                "IntToStr(Ord(Check_NotIn3)) + IntToStr(Ord(Check_NotIn4)) + ' ' + "
                "IntToStr(Ord(Check_StopBtn)) + IntToStr(Ord(Check_NotStopBtn)));\n"
                "SetOutputs($01); AddMsgDebug(IntToHex(ReadPort(GetLPTPort), 2));\n"
                "SetOutputs($FF); AddMsgDebug(IntToHex(ReadPort($378), 2));\n"
                "Out3_lo; AddMsgDebug(IntToHex(ReadPort($378), 2));\n"
                "WritePort($378, $FF); AddMsgDebug(IntToHex(ReadPort($378), 2));\n"
                "Out1_lo; AddMsgDebug(IntToHex(ReadPort($378), 2));\n"
                "AddMsgDebug(IntToHex(GetLPTPort, 3) + ' ' + IntToHex(GetComPort, 3) + ' ' + "
                "IntToStr(TimeToCycle(20)));"),
            "1010 0101 01\n"
            "FE\n"  // Out1 high, the others low
            "00\n"  // all eight high
            "04\n"
            "FF\n"  // a raw write leaves the shadow alone...
            "05\n"  // ...so the next line operation puts the shadow's other lines back
            "378 2F8 10\n");
  EXPECT_FALSE(bench->Level(TLine::Out1));
  EXPECT_TRUE(bench->Level(TLine::Out2));
  EXPECT_FALSE(bench->Level(TLine::Out3));
}

// Reads the first bytes of a virtual 24C02 by random read, as a user's script would.
TEST_F(ScriptLibraryTest, I2CMasterTalksToAVirtual24C02WithItsOwnTiming) {
  auto chip = std::dynamic_pointer_cast<sim::TI2CEeprom>(sim::MakeVirtualChip("24C02"));
  ASSERT_TRUE(chip);
  const auto image = RandomImage(256, 7);
  std::string reason;
  ASSERT_TRUE(chip->SetImage(image, reason)) << reason;
  bench->Plug(chip);
  Run("PowerOn;");
  bench->ResetProbe();
  EXPECT_EQ(Run("StartI2C;\n"
                "if WriteByteAI2C($A0) and WriteByteAI2C($10) then begin\n"
                "  StartI2C;\n"
                "  b := WriteByteAI2C($A1);\n"
                "  b := ReadByteAI2C(d); AddMsgDebug(IntToHex(d, 2));\n"
                "  b := ReadByteAI2C(d); AddMsgDebug(IntToHex(d, 2));\n"
                "  b := ReadByteI2C(d); AddMsgDebug(IntToHex(d, 2));\n"
                "end;\n"
                "StopI2C;"),
            base::Format("%2.2x\n%2.2x\n%2.2x\n", image[0x10], image[0x11], image[0x12]));
  EXPECT_TRUE(chip->Violations().empty()) << chip->Violations().front().what;
  // What the PC drove, read back from the lines alone. The master acknowledges the first
  // two bytes it reads; the stop's clock pulse is the ninth clock of the third.
  // While reading, the PC releases SDA: its bytes show as FF.
  EXPECT_EQ(i2c_test::Joined(i2c_test::BusTokens(bench->Probe())), "S A0 10 S A1 FF FF FF P");
  // Every clock high phase holds a wait of ClockTime (20 µs = 10 cycles of 2 µs); the
  // low phases do too, except right after an acknowledge, where the master goes on
  // without a wait (the chip saw no violation of its minimum low time above).
  const auto scl = bench->Probe().EventsOf(TLine::Out5);
  uint64_t minHigh = UINT64_MAX;
  size_t shortLows = 0;
  for (size_t i = 1; i < scl.size(); ++i) {
    const uint64_t phase = scl[i].t - scl[i - 1].t;
    if (scl[i - 1].level) minHigh = std::min(minHigh, phase);
    if (!scl[i - 1].level && phase < 20000) ++shortLows;
  }
  EXPECT_GE(minHigh, 20000u);
  EXPECT_EQ(shortLows, 5u);  // one after each of the three acknowledges read and two sent

  // Nothing in the socket: no acknowledge; without the acknowledge clock, true.
  bench->Unplug();
  EXPECT_EQ(Run("StartI2C; AddMsgDebug(IntToStr(Ord(WriteByteAI2C($A0))) + "
                "IntToStr(Ord(WriteByteI2C($A0)))); StopI2C;"),
            "01\n");
}

TEST_F(ScriptLibraryTest, ConfigI2CStopsWithTheTimingInForceBeforeApplyingTheNew) {
  bench->ResetProbe();
  Run("ConfigI2C(5, 5000); StartI2C;");
  const auto scl = bench->Probe().EventsOf(TLine::Out5);
  const auto sda = bench->Probe().EventsOf(TLine::Out4);
  // Each run starts with SCL and SDA low. Stop: SCL low, SDA low, SCL high, w, w, SDA
  // high, w, w. Start: SCL low, SDA high (no change), SCL high, w, SDA low, w, SCL low, w.
  ASSERT_EQ(scl.size(), 4u);
  ASSERT_EQ(sda.size(), 2u);
  ASSERT_TRUE(scl[0].level && sda[0].level && scl[2].level && !sda[1].level);
  EXPECT_GE(sda[0].t - scl[0].t, 2 * 20000u);  // two waits of the old 20 µs
  EXPECT_GE(sda[1].t - scl[2].t, 5000u);       // one wait of the new 5 µs
  EXPECT_LT(sda[1].t - scl[2].t, 20000u);
  EXPECT_EQ(script::LibraryState().I2cClockCycles.load(), uint32_t(hw::TimeToCycle(5)));
  EXPECT_EQ(script::LibraryState().I2cWriteCycles.load(), 2500u);
}

TEST_F(ScriptLibraryTest, SPIMasterReadsAVirtual25C040AndKeepsItsClockTime) {
  auto chip = sim::MakeVirtualChip("25C040");
  ASSERT_TRUE(chip);
  const auto image = RandomImage(512, 9);
  std::string reason;
  ASSERT_TRUE(chip->SetImage(image, reason)) << reason;
  bench->Plug(chip);
  Run("PowerOn; ConfigSPI(30, 1000);");
  EXPECT_TRUE(bench->Level(TLine::Out3));
  EXPECT_FALSE(bench->Level(TLine::Out4));
  EXPECT_FALSE(bench->Level(TLine::Out5));
  bench->ResetProbe();
  EXPECT_EQ(Run("StartSPI; b := WriteByteSPI($03); b := WriteByteSPI($20);\n"
                "for i := 0 to 2 do begin b := ReadByteSPI(d); AddMsgDebug(IntToHex(d, 2)); end;\n"
                "StopSPI;"),
            base::Format("%2.2x\n%2.2x\n%2.2x\n", image[0x20], image[0x21], image[0x22]));
  EXPECT_TRUE(chip->Violations().empty()) << chip->Violations().front().what;
  // MOSI at each rising clock: the command, the address, then its last level held.
  std::string mosi;
  for (const auto& e : bench->Probe().EventsOf(TLine::Out5))
    if (e.level) mosi += bench->Probe().LevelAt(TLine::Out4, e.t) ? '1' : '0';
  EXPECT_EQ(mosi,
            "00000011"
            "00100000" +
                std::string(24, '0'));
  EXPECT_GE(bench->Probe().MinStableTime(TLine::Out5), 30000u);
  EXPECT_TRUE(bench->Level(TLine::Out3));  // deselected again
}

// A script's long wait ends on Stop: a negative count is about 2^32 delay-loop cycles.
TEST_F(ScriptLibraryTest, LongWaitsEndOnAStopRequest) {
  TExecutor exec;
  exec.Stop();  // asked before the wait, as when Stop comes while it runs
  const uint64_t before = bench->AccessCount();
  script::ScriptWaitCycles(UINT32_MAX, &exec);
  EXPECT_LT(bench->AccessCount() - before, 4096u);
  // Without a request a wait is exact.
  TExecutor idle;
  const uint64_t start = bench->AccessCount();
  script::ScriptWaitCycles(1000, &idle);
  EXPECT_EQ(bench->AccessCount() - start, 2000u);
}

}  // namespace
