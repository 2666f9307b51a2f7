// `varnix22 script` through the real executable on the simulated bench.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/run_program.h"

#include "analyser/ltf_file.h"

namespace {

namespace fs = std::filesystem;

using TResult = testing_support::TRunResult;
using testing_support::Slurp;

class CliScript : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = testing::TempDir() + "cli-script-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Calibrated once, so the bus waits have their real length.
    ASSERT_EQ(Run("calibrate --save").code, 0);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static TResult Run(const std::string& args) { return testing_support::RunVarnix(dir_, args); }
  static std::string File(const std::string& name) { return dir_ + "/" + name; }
  static std::string Script(const std::string& name, const std::string& text) {
    std::ofstream(File(name), std::ios::binary) << text;
    return "'" + File(name) + "'";
  }

  static std::string dir_;
};

std::string CliScript::dir_;

TEST_F(CliScript, ExitStatusFollowsTheRunAndMessageLinesGoToStandardOutput) {
  struct Case {
    const char* what;
    std::string args;
    int code;
    std::string out;  // standard output exactly, or "" to skip
    std::string outHas;
  };
  const std::string ok = Script("ok.usc",
                                "program P;\nbegin\n  AddMsg('to the message window');\n"
                                "  AddMsgDebug('to the pane');\nend.\n");
  const Case cases[] = {
      {"success", ok, 0,
       "Succesfully compiled\nto the message window\nto the pane\nSuccessfully executed\n", ""},
      {"compile error", Script("bad.usc", "program P;\nbegin\n  x := 1;\nend."), 1, "",
       "Failed when compiling\n[Error]"},
      {"run-time error",
       Script("div.usc", "program P;\nvar i: Integer;\nbegin\n  i := 10 div i;\nend."), 1, "",
       "[Runtime Error] : Division by zero in 0 at "},
      {"foreign unit", Script("uses.usc", "program P;\nuses Windows;\nbegin\nend."), 1, "",
       "Failed when compiling\n"},
      {"Halt with a code",
       Script("halt.usc",
              "program P;\nbegin\n  AddMsgDebug('a');\n  Halt(7);\n  AddMsgDebug('b');\nend."),
       7, "Succesfully compiled\na\nSuccessfully executed\n", ""},
      {"Halt(0) and Halt alone", Script("halt0.usc", "begin if 1 > 0 then Halt(0); Halt; end."), 0,
       "", "Successfully executed"},
      {"Halt keeps the low 8 bits", Script("halt258.usc", "begin Halt(258); end."), 2, "",
       "Successfully executed"},
      {"missing script", "'" + File("none.usc") + "'", 2, "", ""},
      {"not a trace", ok + " --trace '" + File("ok.usc") + "'", 2, "", ""},
      {"no script", "", 2, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TResult r = Run("script " + c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
    if (!c.outHas.empty()) {
      EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    }
  }
}

// --check compiles only: messages in the form editors read, nothing runs.
TEST_F(CliScript, CheckCompilesOnlyAndPrintsTheMessagesWithTheirPlace) {
  const std::string bad = Script("check-bad.usc", "program P;\nbegin\n  x := 1;\nend.");
  TResult r = Run("script --check " + bad);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out.rfind(File("check-bad.usc") + ":3:3: error: ", 0), 0u) << r.out;

  // A script that would run forever and write to the port is only compiled.
  const std::string good = Script(
      "check-good.usc", "program P;\nvar unused: integer;\nbegin\n  while true do Out1_hi;\nend.");
  r = Run("script --check " + good);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Successfully executed"), std::string::npos) << r.out;

  r = Run("script --check '" + File("none.usc") + "'");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("none.usc"), std::string::npos) << r.err;
}

TEST_F(CliScript, TheBufferIsWrittenBackInItsFormatOnlyWhenTheScriptChangedIt) {
  // Lower-case digits: our writer would write upper case, so a rewrite shows.
  const std::string hex = ":0400000001020a0be4\n:00000001ff\n";
  std::ofstream(File("buf.hex"), std::ios::binary) << hex;
  const std::string reader =
      Script("reader.usc",
             "program R;\nbegin\n  AddMsgDebug(IntToStr(GetSizeHexEdit) + ' ' + "
             "IntToHex(GetByteHexEdit(2), 2));\n  SetByteHexEdit(1, 2);\nend.");
  TResult r = Run("script " + reader + " --buffer '" + File("buf.hex") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("4 0A\n"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp(File("buf.hex")), hex);  // the same byte stored back: no change

  const std::string writer =
      Script("writer.usc", "program W;\nbegin\n  SetByteHexEdit(0, $AA);\nend.");
  r = Run("script " + writer + " --buffer '" + File("buf.hex") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Slurp(File("buf.hex")), ":04000000AA020A0B3B\n:00000001FF\n");

  // A buffer file that does not exist starts empty and is created once filled.
  const std::string grow =
      Script("grow.usc", "program G;\nbegin\n  SetSizeHexEdit(3);\n  SetByteHexEdit(2, 7);\nend.");
  r = Run("script " + grow + " --buffer '" + File("new.bin") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Slurp(File("new.bin")), std::string("\0\0\x07", 3));
  // An unreadable buffer is bad input; nothing runs.
  std::ofstream(File("bad.hex")) << "not intel hex\n";
  r = Run("script " + writer + " --buffer '" + File("bad.hex") + "'");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
}

TEST_F(CliScript, TheTraceFileFeedsTheAnalyserRoutines) {
  analyser::TTrace t;
  t.Data = {0x00, 0x80, 0x40};
  t.Times = {0, 1000, 3000};
  t.Count = 3;
  t.Header.Period = 700;
  ASSERT_TRUE(analyser::SaveLtfFile(File("t.ltf"), t));
  const std::string s = Script(
      "trace.usc",
      "program T;\nvar a, b, c, d: Boolean;\nbegin\n"
      "  while GetNextSample(a, b, c, d) do\n"
      "    AddMsgAnalyser(IntToStr(GetSamplePos) + ': ' + IntToStr(Ord(a)) + IntToStr(Ord(b)) +\n"
      "      ' ends at ' + IntToStr(PosToTimeSample(GetSamplePos)) + ' us');\n"
      "  AddMsgDebug(IntToStr(GetSampleCount) + ' entries');\nend.");
  const TResult r = Run("script " + s + " --trace '" + File("t.ltf") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "Succesfully compiled\n"
            "1: 10 ends at 700 us\n"
            "2: 01 ends at 2100 us\n"
            "3 entries\n"
            "Successfully executed\n");
}

// The library's own I2C master reads a virtual 24C02 into the buffer; the device read of
// the programmer panel reads the same chip image.
TEST_F(CliScript, AScriptReadsA24C02AsTheDeviceReadDoes) {
  std::string image(256, '\0');
  std::mt19937 rng(24);
  for (char& b : image) b = static_cast<char>(rng());
  std::ofstream(File("chip.bin"), std::ios::binary) << image;
  const std::string s = Script("read24.usc",
                               "program Read24C02;\n"
                               "var i: Integer; d: Byte; ok, b: Boolean;\n"
                               "begin\n"
                               "  PowerOn;\n"
                               "  SetSizeHexEdit(256);\n"
                               "  StartI2C;\n"
                               "  ok := WriteByteAI2C($A0) and WriteByteAI2C(0);\n"
                               "  StartI2C;\n"
                               "  ok := ok and WriteByteAI2C($A1);\n"
                               "  for i := 0 to 254 do begin\n"
                               "    b := ReadByteAI2C(d);\n"
                               "    SetByteHexEdit(i, d);\n"
                               "  end;\n"
                               "  b := ReadByteI2C(d);\n"
                               "  SetByteHexEdit(255, d);\n"
                               "  StopI2C;\n"
                               "  PowerOff;\n"
                               "  if not ok then raise Exception.Create('no acknowledge');\n"
                               "end.\n");
  TResult r = Run("script " + s + " --buffer '" + File("script.bin") +
                  "' --socket 24C02 --socket-image '" + File("chip.bin") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  r = Run("read 24C02 -o '" + File("device.bin") + "' --socket-image '" + File("chip.bin") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Slurp(File("script.bin")), Slurp(File("device.bin")));
  EXPECT_EQ(Slurp(File("script.bin")), image);

  // With the socket empty nothing acknowledges and the script says so.
  r = Run("script " + s + " --buffer '" + File("empty.bin") + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("[Runtime Error] : no acknowledge"), std::string::npos) << r.out;
}

}  // namespace
