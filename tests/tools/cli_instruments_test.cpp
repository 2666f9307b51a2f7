#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli/cli.h"
#include "hw/ports.h"
#include "support/run_program.h"

namespace {

struct TRun {
  int code;
  std::string out, err;
};

TRun RunCli(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = app::RunCommandLine(args, out, err);
  hw::ResetPortState();
  return {code, out.str(), err.str()};
}

class InstrumentsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/varnix-instr-cli-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir;
};

TEST_F(InstrumentsCliTest, HexDec) {
  struct TCase {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  const TCase cases[] = {
      {{"hexdec", "FF", "--type", "s8"}, 0, "-1\n"},
      {{"hexdec", "100", "--type", "8 bits Signed"}, 1, "Out of Range\n"},
      {{"hexdec", "3f800000", "--type", "32 bits float"}, 0, "1.00\n"},
      {{"hexdec", "1", "--type", "f32", "--from", "dec"}, 0, "3F800000\n"},
      {{"hexdec", "-1", "--type", "s64", "--from", "dec"}, 0, "FFFFFFFFFFFFFFFF\n"},
      {{"hexdec", "2.5", "--type", "s8", "--from", "dec"}, 0, "02\n"},
      {{"hexdec", "FF", "--type", "s9"}, 2, ""},
      {{"hexdec", "XY", "--type", "u"}, 2, ""},
      {{"hexdec", "1,5", "--type", "u", "--from", "dec"}, 2, ""},
  };
  for (const auto& c : cases) {
    const TRun r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1] << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST_F(InstrumentsCliTest, Compare) {
  const std::string a = Write("a.bin", std::string("\x01\x02\x03\x04", 4));
  const std::string b = Write("b.bin", std::string("\x01\x22\x03\x44", 4));
  const std::string c = Write("c.bin", std::string("\x01\x02\x03\x04\x05", 5));
  TRun r = RunCli({"compare", a, a});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Differences : 0\n");
  r = RunCli({"compare", a, b});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "000001:    02     22\n000003:    04     44\nDifferences : 2\n");
  r = RunCli({"compare", a, c});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Differences : 0\nSizes : 4 and 5 bytes; the first 4 were compared\n");
  r = RunCli({"compare", a, dir + "/missing.bin"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("missing.bin"), std::string::npos) << r.err;
}

// The numbers of the probe's line: "probe: N pulses, mean width W us, mean period P us".
TEST_F(InstrumentsCliTest, PulseTrainOnTheBenchCheckedByTheProbe) {
  TRun r = RunCli({"pulse", "--bench", "bench", "--line", "OUT3", "--period", "1kHz", "--width",
                   "25%", "--seconds", "1.5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Out3: pulse train, period 1000 us, width 250 us"), std::string::npos)
      << r.out;
  // The probe's line read with sscanf: std::regex trips GCC 12's uninitialised-use warning
  // in sanitizer builds.
  int pulses = 0;
  double width = 0, period = 0;
  size_t at = r.out.find("probe: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(
      std::sscanf(r.out.c_str() + at, "probe: %d pulses, mean width %lf us, mean period %lf us",
                  &pulses, &width, &period),
      3)
      << r.out;
  EXPECT_GE(pulses, 1000);
  EXPECT_NEAR(width, 250, 1.25);
  EXPECT_NEAR(period, 1000, 5);

  r = RunCli({"pulse", "--bench", "bench", "--line", "out1", "--single", "low", "--width", "3ms",
              "--period", "5ms"});
  ASSERT_EQ(r.code, 0) << r.err;
  at = r.out.find("probe: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "probe: 1 pulse, mean width %lf us", &width), 1)
      << r.out;
  EXPECT_NEAR(width, 3000, 15);

  // Refused entries and bad usage.
  r = RunCli(
      {"pulse", "--bench", "bench", "--line", "OUT3", "--period", "1kHz", "--width", "100%"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Uncorrect Width!"), std::string::npos) << r.err;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"pulse", "--line", "OUT9", "--period", "1ms"},
           {"pulse", "--line", "OUT1"},
           {"pulse", "--line", "OUT1", "--period", "1 fortnight"}})
    EXPECT_EQ(RunCli(args).code, 2) << args[2] << " " << args.back();
}

TEST_F(InstrumentsCliTest, FrequencyOfABenchSource) {
  TRun r =
      RunCli({"freq", "--bench", "bench", "--input", "IN2", "--source", "clock:1kHz,duty=25%"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, " 1000.00 Hz\n");
  // Nothing toggles: no measurement, the display's first text, and a failure.
  r = RunCli({"freq", "--bench", "bench", "--input", "IN1", "--seconds", "0.5"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, " 0 Hz\n");
  EXPECT_NE(r.err.find("no full period of In1"), std::string::npos) << r.err;
  r = RunCli({"freq", "--bench", "bench", "--input", "IN1", "--source", "clock:fast"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("is not a clock source"), std::string::npos) << r.err;
  EXPECT_EQ(RunCli({"freq", "--input", "IN5"}).code, 2);
}

TEST_F(InstrumentsCliTest, DoctorOnTheBenchAndWithoutRights) {
  TRun r = RunCli({"doctor", "--bench", "bench"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("PROBLEM"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok       LPT1 on the bench opens"), std::string::npos) << r.out;

  // A stand-in for the parallel port that this user may not open, run by the real
  // program as a user without special rights.
  chmod(dir.c_str(), 0755);
  const std::string standin = Write("parport0", "");
  chmod(standin.c_str(), 0);
  // The child's settings: none.
  std::string prefix = "XDG_CONFIG_HOME='" + dir + "' VARNIX_LPT1='" + standin + "' ";
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
    prefix += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const std::string out = dir + "/out",
                    cmd = prefix + "'" VARNIX_BINARY "' doctor > '" + out + "' 2>/dev/null";
  const int status = std::system(cmd.c_str());
  const std::string text = testing_support::Slurp(out);
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
  EXPECT_NE(text.find("PROBLEM  " + standin + ": you may not open it for reading and writing"),
            std::string::npos)
      << text;
}

}  // namespace
