// A user's session on the simulated bench: calibrate once, then program, verify, read
// back and blank-check a chip in the socket, all through the real executable.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

using TResult = testing_support::TRunResult;
using testing_support::Slurp;

class DeviceRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "roundtrip-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(Run("calibrate --save").code, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TResult Run(const std::string& args) { return testing_support::RunVarnix(dir_, args); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(DeviceRoundTrip, ProgramVerifyReadAndBlankCheckAChip) {
  struct Case {
    const char* device;
    size_t size;
  };
  for (const Case c : {Case{"93C46", 128}, Case{"25C040", 512}}) {
    std::string image(c.size, '\0');
    std::mt19937 rng(static_cast<unsigned>(c.size));
    for (char& b : image) b = static_cast<char>(rng());
    std::ofstream(File("image.bin"), std::ios::binary) << image;

    TResult r = Run(std::string("program ") + c.device + " '" + File("image.bin") + "' --verify");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("Programming: Success  Device: ") + c.device),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Verifying: Success"), std::string::npos) << r.out;

    // The socket keeps its chip between runs: a later verify finds the image; on an
    // erased chip it finds every byte that is not FF.
    r = Run(std::string("verify ") + c.device + " '" + File("image.bin") + "'");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    r = Run(std::string("verify ") + c.device + " '" + File("image.bin") + "' --socket-erase");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Errors Found"), std::string::npos);

    // With the image in the socket, a read gives it back byte for byte, as Intel HEX.
    r = Run(std::string("read ") + c.device + " -o '" + File("back.hex") +
            "' --force --socket-image '" + File("image.bin") + "'");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    r = Run("convert '" + File("back.hex") + "' '" + File("back.bin") + "' --force");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Slurp(File("back.bin")), image) << c.device;

    r = Run(std::string("blank ") + c.device + " --socket-erase");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    r = Run(std::string("blank ") + c.device + " --socket-image '" + File("image.bin") + "'");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
  }
}

TEST_F(DeviceRoundTrip, AnEmptySocketFailsTheVerify) {
  std::ofstream(File("small.bin"), std::ios::binary) << std::string(16, '\x5A');
  // Microwire cannot see a missing chip while writing: programming reports success, and
  // the verify stops at the first read without the part's dummy zero.
  TResult r = Run("program 93C46 '" + File("small.bin") + "' --verify --socket empty");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Programming: Success  Device: 93C46 Range: 0 - 0F"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Verifying:  1 Errors Found"), std::string::npos) << r.out;
}

TEST_F(DeviceRoundTrip, SmallSerialPartsProgramReadAndErase) {
  std::string image(32, '\0');
  std::mt19937 rng(32);
  for (char& b : image) b = static_cast<char>(rng());
  std::ofstream(File("x24.bin"), std::ios::binary) << image;
  TResult r = Run("program X24C44 '" + File("x24.bin") + "' --verify");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Verifying: Success  Device: X24C44"), std::string::npos) << r.out;
  r = Run("read x24c44 -o '" + File("x24-back.bin") + "' --force --socket-image '" +
          File("x24.bin") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Slurp(File("x24-back.bin")), image);
  r = Run("erase X24C44");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("X24C44 has no erase command"), std::string::npos) << r.err;

  // The TC891xx rows have Erase All; both organisations share the socket's part.
  r = Run("blank 'TC89102P x16' --socket-image '" + File("x24.bin") + "'");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  r = Run("erase 'TC89102P x16' --socket-image '" + File("x24.bin") + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Success"), std::string::npos) << r.out;
}

}  // namespace
