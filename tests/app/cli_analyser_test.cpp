// The analyser on the command line, through the real executable on the simulated bench:
// capture bus traffic, decode it, measure a clock, convert between the analyser file and
// Value Change Dump; and the same dumps read by sigrok-cli, when it is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analyser/ltf_file.h"
#include "analyser/vcd_file.h"
#include "support/decode_list.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using TResult = testing_support::TRunResult;

std::vector<std::string> Bytes(const std::string& listing) {
  return testing_support::I2CBusBytes(listing);
}

// sigrok-cli's I2C annotations in the same form (its address is the 7-bit one).
std::vector<std::string> SigrokBytes(const std::string& listing) {
  std::vector<std::string> out;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.rfind(": ");
    if (colon == std::string::npos ||
        (line.find("Address") == std::string::npos && line.find("Data") == std::string::npos))
      continue;
    const std::string value = line.substr(colon + 2);
    const unsigned v = static_cast<unsigned>(std::stoul(value, nullptr, 16));
    char hex[16];
    if (line.find("Address write") != std::string::npos) {
      std::snprintf(hex, sizeof hex, "%02X", v << 1);
      out.push_back(std::string("Addr ") + hex);
    } else if (line.find("Address read") != std::string::npos) {
      std::snprintf(hex, sizeof hex, "%02X", (v << 1) | 1);
      out.push_back(std::string("Addr ") + hex);
    } else if (line.find("Data write") != std::string::npos) {
      out.push_back("Write " + value);
    } else if (line.find("Data read") != std::string::npos) {
      out.push_back("Read " + value);
    }
  }
  return out;
}

class AnalyserCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "anlcli-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(Run("calibrate --save").code, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  TResult Run(const std::string& args) { return testing_support::RunVarnix(dir_, args); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  static bool HaveSigrok() { return std::system("sigrok-cli --version >/dev/null 2>&1") == 0; }
  TResult Shell(const std::string& cmd) {
    const std::string out = File("sh.out"), err = File("sh.err");
    const int status = std::system((cmd + " >'" + out + "' 2>'" + err + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::Slurp(out),
            testing_support::Slurp(err)};
  }

  std::string dir_;
};

TEST_F(AnalyserCli, CaptureAMasterAndA24C02ThenDecodeTheSameBytes) {
  TResult r = Run("capture --bench bench --source i2c:0102A5 -o '" + File("bus.ltf") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("bus.ltf: "), std::string::npos) << r.out;
  r = Run("decode i2c 24C02 '" + File("bus.ltf") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Bytes(r.out), (std::vector<std::string>{"Addr A0", "Write 00", "Write 01", "Write 02",
                                                    "Write A5", "Addr A0", "Write 00", "Addr A1",
                                                    "Read 01", "Read 02", "Read A5"}))
      << r.out;
  // The trace holds the label and period the file says.
  analyser::TTrace t;
  ASSERT_TRUE(analyser::LoadLtfFile(File("bus.ltf"), t));
  EXPECT_GT(t.Header.Period, 0u);
  EXPECT_GT(t.Count, 100);
}

TEST_F(AnalyserCli, CaptureAMicrowireHostIntoAVcdAndDecodeIt) {
  TResult r = Run("capture --bench bench --source microwire:BEEF0042 -o '" + File("mw.vcd") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run("decode microwire '93C46 x16' '" + File("mw.vcd") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* line : {"00000  Start Write Enable\n00001  Start  Write\n00002  Addr  00\n"
                           "00003  Data  BEEF\n00004  Start  Write\n00005  Addr  01\n"
                           "00006  Data  42\n00007  Start  Read\n00008  Addr  00\n"
                           "00009  Data  BEEF\n",
                           "00012  Data  42\n00013  Start Write Disable\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(AnalyserCli, MeasureAClock) {
  ASSERT_EQ(
      Run("capture --bench bench --source clock:10000:25:100:In2 -o '" + File("c.ltf") + "'").code,
      0);
  const TResult r = Run("measure '" + File("c.ltf") + "' --input In2");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("In2: 99 periods"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frequency  10.000 kHz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("duty       25.0 %"), std::string::npos) << r.out;
  const TResult none = Run("measure '" + File("c.ltf") + "' --input In1");
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("In1 has 0 rising edge(s)"), std::string::npos) << none.err;
}

TEST_F(AnalyserCli, ConvertBetweenTheAnalyserFileAndVcd) {
  ASSERT_EQ(Run("capture --bench bench --source i2c:55 -o '" + File("a.ltf") + "'").code, 0);
  ASSERT_EQ(Run("convert '" + File("a.ltf") + "' '" + File("a.vcd") + "'").code, 0);
  ASSERT_EQ(Run("convert '" + File("a.vcd") + "' '" + File("b.ltf") + "'").code, 0);
  analyser::TTrace a, b;
  ASSERT_TRUE(analyser::LoadLtfFile(File("a.ltf"), a));
  ASSERT_TRUE(analyser::LoadLtfFile(File("b.ltf"), b));
  EXPECT_EQ(a.Data, b.Data);
  ASSERT_EQ(a.Count, b.Count);
  for (int32_t k = 0; k < a.Count; ++k)
    ASSERT_EQ(a.TimeOfSample(a.Times[k]), b.TimeOfSample(b.Times[k])) << k;
  const TResult again = Run("convert '" + File("a.vcd") + "' '" + File("b.ltf") + "'");
  EXPECT_EQ(again.code, 2);
  EXPECT_NE(again.err.find("exists; add --force"), std::string::npos);
}

TEST_F(AnalyserCli, BadUsageIsRefusedWithAReason) {
  std::ofstream(File("flat.ltf"), std::ios::binary) << std::string(33 * 8, '\0');
  const struct {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"capture --bench bench --buffer 1 -o '" + File("x.ltf") + "'", 2, "too small"},
      {"capture --bench bench --source spi -o '" + File("x.ltf") + "'", 2, "unknown source"},
      {"capture --bench bench --source clock:0 -o '" + File("x.ltf") + "'", 2, "clock:HZ"},
      {"capture --bench bench --source vcd:" + File("none.vcd") + " -o '" + File("x.ltf") + "'", 2,
       "none.vcd"},
      {"capture --bench bench", 2, "--output"},
      {"decode spi 24C02 '" + File("flat.ltf") + "'", 2, "BUS"},
      {"decode i2c '93C46' '" + File("flat.ltf") + "'", 2, "is not a I2C device"},
      {"decode i2c 24C02 '" + File("none.ltf") + "'", 2, "none.ltf"},
      {"decode i2c 24C02 '" + File("flat.ltf") + "' --channels SCL", 2, "NAME=In1..In4"},
      {"decode i2c 24C02 '" + File("flat.ltf") + "' --channels SCL=In1", 2, "no input named"},
      {"measure '" + File("flat.ltf") + "' --input Out1", 2, "not one of In1..In4"},
      {"measure '" + File("flat.ltf") + "'", 1, "a period needs two"},
      {"convert '" + File("flat.ltf") + "' '" + File("x.hex") + "'", 2, "between .ltf and .vcd"},
  };
  for (const auto& c : cases) {
    const TResult r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_FALSE(fs::exists(File("x.ltf")));
}

TEST_F(AnalyserCli, VcdFromAnotherToolDecodesLikeSigrokDoes) {
  const std::string script = VARNIX_SOURCE_DIR "/tests/data/analyser/make_i2c_vcd.py";
  TResult gen = Shell("python3 '" + script + "' 40 '" + File("peer.vcd") + "' 7");
  ASSERT_EQ(gen.code, 0) << gen.err;
  const TResult ours =
      Run("decode i2c 24C02 '" + File("peer.vcd") + "' --channels SCL=In1,SDA=In2");
  ASSERT_EQ(ours.code, 0) << ours.err;
  // The bytes the script wrote are the data bytes of its page writes.
  std::vector<std::string> written;
  std::istringstream in(gen.out);
  for (std::string b; in >> b;) written.push_back("Write " + b);
  // Data bytes of the page writes: after the control byte A0 comes the word address.
  std::vector<std::string> decodedWrites;
  bool addressNext = false;
  for (const auto& b : Bytes(ours.out)) {
    if (b.rfind("Addr", 0) == 0) {
      addressNext = b == "Addr A0";
      continue;
    }
    if (b.rfind("Write", 0) != 0) continue;
    if (addressNext)
      addressNext = false;
    else
      decodedWrites.push_back(b);
  }
  EXPECT_EQ(decodedWrites, written);
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed: the peer comparison is skipped";
  const TResult peer =
      Shell("sigrok-cli -I vcd -i '" + File("peer.vcd") +
            "' -P i2c:scl=scl:sda=sda -A i2c=address-read:address-write:data-read:data-write");
  ASSERT_EQ(peer.code, 0) << peer.err;
  EXPECT_EQ(Bytes(ours.out), SigrokBytes(peer.out));
}

TEST_F(AnalyserCli, OurVcdIsReadBySigrok) {
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
  ASSERT_EQ(Run("capture --bench bench --source i2c:00FF3C5AA5 -o '" + File("ours.vcd") + "'").code,
            0);
  const TResult ours = Run("decode i2c 24C02 '" + File("ours.vcd") + "'");
  ASSERT_EQ(ours.code, 0) << ours.err;
  const TResult peer =
      Shell("sigrok-cli -I vcd -i '" + File("ours.vcd") +
            "' -P i2c:scl=In1:sda=In2 -A i2c=address-read:address-write:data-read:data-write");
  ASSERT_EQ(peer.code, 0) << peer.err;
  const auto bytes = Bytes(ours.out);
  EXPECT_EQ(bytes.size(), 15u);  // control, address and 5 bytes written; 3 + 5 to read back
  EXPECT_EQ(SigrokBytes(peer.out), bytes) << peer.out;
}

}  // namespace
