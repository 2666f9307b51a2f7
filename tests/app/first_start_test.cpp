// The first hour of a new user: a fresh configuration works on the bench without an
// earlier calibration, the bench's socket keeps its chip between runs, and an adapter
// that is not calibrated refuses to run instead of failing without a reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "app/cli/cli.h"
#include "hw/calibration.h"
#include "hw/ports.h"
#include "sim/bench.h"
#include "support/forwarding_backend.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TForwardingBackend;

// A configuration folder of its own for one test: what the other tests of this program
// stored (a calibration among it) is not seen.
class TFreshConfig {
 public:
  TFreshConfig() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    dir_ = testing::TempDir() + "fresh-config-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  ~TFreshConfig() {
    setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    fs::remove_all(dir_);
  }

 private:
  std::string saved_, dir_;
};

TEST(FirstStart, AnUncalibratedRunIsRefusedBeforeAnyAdapterPortIsWritten) {
  const TFreshConfig fresh;
  // A fresh configuration has Delay = CycleTime = 0. On an adapter nothing can be
  // measured without the user; on a simulation whose clock is dead, nothing either.
  struct Case {
    const char* what;
    bool realTime;
    bool clockTicks;
    std::vector<std::string> args;
  };
  const std::string image = testing::TempDir() + "first-start-image.bin";
  std::ofstream(image, std::ios::binary) << std::string(16, '\x55');
  const Case cases[] = {
      {"adapter, program", true, true, {"program", "24C02", image, "--verify"}},
      {"adapter, read", true, true, {"read", "24C02", "-o", image + ".out", "--force"}},
      {"adapter, emulate", true, true, {"emulate", "24C02"}},
      {"dead clock, blank", false, false, {"blank", "24C02"}},
  };
  for (const Case& c : cases) {
    sim::TBench bench;
    bench.SetRtcTicking(c.clockTicks);
    int writes = 0;
    std::ostringstream out, err;
    const int code = app::RunCommandLine(c.args, out, err, [&] {
      return std::make_unique<TForwardingBackend>(bench, c.realTime, writes);
    });
    hw::ResetPortState();
    EXPECT_EQ(code, 2) << c.what << ": " << err.str();
    EXPECT_EQ(err.str(), std::string("varnix22: ") + hw::kUncalibratedRefusal + "\n") << c.what;
    EXPECT_EQ(out.str(), "") << c.what;
    EXPECT_EQ(writes, 0) << c.what;
    EXPECT_EQ(bench.Probe().Events().size(), 0u) << c.what;
  }

  // A command that needs no timing runs, and the reminder says what to run.
  sim::TBench bench;
  int writes = 0;
  std::ostringstream out, err;
  const int code = app::RunCommandLine({"lines"}, out, err, [&] {
    return std::make_unique<TForwardingBackend>(bench, true, writes);
  });
  hw::ResetPortState();
  EXPECT_EQ(code, 0) << err.str();
  EXPECT_EQ(err.str(), std::string("Warning: ") + hw::kCalibrateReminderCli + "\n");
}

// Runs of the real program with a fresh configuration and bench folder of their own.
class FreshUser : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "fresh-user-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  testing_support::TRunResult Run(const std::string& args) {
    return testing_support::RunVarnix(dir_, args);
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FreshUser, ProgramVerifyAndReadInThreeRunsAgreeWithoutAnEarlierCalibration) {
  std::string image(256, '\0');
  std::mt19937 rng(7);
  for (char& b : image) b = static_cast<char>(rng());
  std::ofstream(File("img.bin"), std::ios::binary) << image;

  auto r = Run("program 24C02 '" + File("img.bin") + "' --verify --bench bench");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Verifying: Success"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("calibrate"), std::string::npos) << r.err;  // nothing to remind of
  // The calibration the bench made is kept with the settings.
  const std::string conf = testing_support::Slurp(File("varnix/Varnix2.2.conf"));
  EXPECT_NE(conf.find("\"CycleTime\"=\"1000\""), std::string::npos) << conf;
  // The chip stays in the socket, one image per device.
  EXPECT_EQ(testing_support::Slurp(File("varnix/bench/24C02.bin")), image);

  r = Run("verify 24C02 '" + File("img.bin") + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Verifying: Success"), std::string::npos) << r.out;
  r = Run("read 24C02 -o '" + File("back.bin") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(testing_support::Slurp(File("back.bin")), image);

  // An erased chip on request; the kept one is replaced by what that run leaves.
  r = Run("blank 24C02 --socket-erase");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  r = Run("blank 24C02");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // A given image is the chip of that run and stays in the socket after it.
  r = Run("blank 24C02 --socket-image '" + File("img.bin") + "'");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  r = Run("verify 24C02 '" + File("img.bin") + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  r = Run("blank 24C02 --socket-erase --socket-image '" + File("img.bin") + "'");
  EXPECT_EQ(r.code, 2) << r.err;

  // A damaged image is named, the chip starts erased, and the run goes on.
  std::ofstream(File("varnix/bench/24C02.bin"), std::ios::binary | std::ios::trunc) << "short";
  r = Run("blank 24C02");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("24C02.bin: the kept image has 5 bytes, the 24C02 keeps 256; the chip "
                       "starts erased"),
            std::string::npos)
      << r.err;
}

TEST_F(FreshUser, TheEmulatorAnswersAVirtualMasterAndEndsWhenItIsDone) {
  std::ofstream(File("master.txt")) << "# write four bytes, read them back\n"
                                       "write A0 10 DE AD BE EF\n"
                                       "wait 5ms\n"
                                       "read A0 10 4\n";
  auto r = Run("emulate 24C02 --bench bench --master '" + File("master.txt") + "' -o '" +
               File("after.bin") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  // The entry closed empty by the repeated start is the emulator's own way of listing it.
  EXPECT_EQ(r.out,
            "00000   Start      A0  Ack \n"
            "00001   Addr      10  Ack \n"
            "00002   Write     DE  Ack \n"
            "00003   Write     AD  Ack \n"
            "00004   Write     BE  Ack \n"
            "00005   Write     EF  Ack \n"
            "00006   Stop      00  \n"
            "00007   Start      A0  Ack \n"
            "00008   Addr      10  Ack \n"
            "00009   Write     00  \n"
            "00010   Start      A1  Ack \n"
            "00011   Read     DE  Ack \n"
            "00012   Read     AD  Ack \n"
            "00013   Read     BE  Ack \n"
            "00014   Read     EF  \n"
            "00015   Stop      00  \n");
  const std::string after = testing_support::Slurp(File("after.bin"));
  ASSERT_EQ(after.size(), 256u);
  EXPECT_EQ(after.substr(0x10, 4), "\xDE\xAD\xBE\xEF");

  // Nothing on the bus: no entry at all.
  r = Run("emulate 24C02 --seconds 0.5");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");

  // A master file that is not one is refused with its line, before the run.
  std::ofstream(File("bad.txt")) << "write A0 00\nread A0 zz 2\n";
  r = Run("emulate 24C02 --master '" + File("bad.txt") + "'");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("bad.txt: line 2: read takes a control byte"), std::string::npos) << r.err;
}

}  // namespace
