// The PIC rows through the real executable on the bench: the regions, the questions on a
// run without a terminal, Disable Protection, and the PIC tool chain's Intel HEX (gpasm
// from the Debian package gputils, compared with srecord's srec_cmp) programmed, verified
// and read back as it stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

using TResult = testing_support::TRunResult;
using testing_support::Slurp;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class PicCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "pic-cli-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(Run("calibrate --save").code, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TResult Run(const std::string& args) {
    return testing_support::RunVarnix(dir_, "--bench bench " + args);
  }
  std::string File(const std::string& name) const { return "'" + dir_ + "/" + name + "'"; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ + "/" + name) << text;
  }
  // Assembles name.asm into name.hex.
  void Assemble(const std::string& name, const std::string& source) {
    Write(name + ".asm", source);
    ASSERT_EQ(std::system(("gpasm -o " + File(name + ".hex") + " " + File(name + ".asm") +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
  }
  // srec_cmp: the read file holds the assembler's bytes at every address it wrote.
  bool SameWhereAssembled(const std::string& read, const std::string& assembled) {
    const std::string cmd = "srec_cat " + File(read) + " -intel -crop -within " + File(assembled) +
                            " -intel -o " + File("cropped.hex") +
                            " -intel 2>/dev/null && srec_cmp " + File("cropped.hex") + " -intel " +
                            File(assembled) + " -intel >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  std::string dir_;
};

TEST_F(PicCommands, RegionsAndUsageAreCheckedBeforeTheDeviceIsTouched) {
  Write("empty.hex", ":00000001FF\n");
  const struct {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"read PIC16F84 -o " + File("x.hex") + " --regions program,rom", 2, "unknown region \"rom\""},
      {"read PIC16C554 -o " + File("x.hex") + " --regions eeprom", 2,
       "PIC16C554 has no eeprom region"},
      {"blank PIC16F84 --regions calibration", 2, "PIC16F84 has no calibration region"},
      {"read PIC16F84 -o " + File("x.hex") + " --start 10", 2, "use --regions"},
      {"read 24C02 -o " + File("x.hex") + " --regions program", 2, "PIC devices only"},
      {"unprotect PIC16C554", 2, "is not a PIC with Disable Protection"},
      {"erase PIC16F84", 2, "has no erase command"},
  };
  for (const auto& c : cases) {
    const TResult r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST_F(PicCommands, QuestionsAreTakenAsNoWithoutATerminalAndYesWithTheFlag) {
  // A fresh PIC12C508 holds its calibration word: not blank, so programming asks.
  Write("zero.hex", ":020000000000FE\n:00000001FF\n");
  TResult r = Run("program PIC12C508 " + File("zero.hex"));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("Warning: Device is not blank! Do you want to continue?"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("no terminal to ask; --yes answers Yes"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Programming:"), std::string::npos) << r.out;
  // The 12-bit verify lists its differences without failing; the exit status still tells.
  r = Run("verify PIC12C508 " + File("zero.hex"));
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Verify Error [0] = 00 Read FFF"), std::string::npos) << r.out;
  r = Run("blank PIC12C508");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Blank Checking:  1 Errors Found  Device: PIC12C508"), std::string::npos);

  r = Run("unprotect PIC16F84");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nothing done"), std::string::npos) << r.err;
  r = Run("unprotect PIC16F84 --yes");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("code protection disabled"), std::string::npos) << r.err;
}

TEST_F(PicCommands, WhatGpasmAssemblesProgramsVerifiesAndReadsBackAsItStands) {
  if (!Have("gpasm")) GTEST_SKIP() << "gpasm (Debian package gputils) is not installed";
  if (!Have("srec_cmp")) GTEST_SKIP() << "srec_cmp (Debian package srecord) is not installed";
  Assemble("f84",
           "        processor 16f84\n"
           "        radix hex\n"
           "        __config 0x3FF1\n"
           "        __idlocs 0x1234\n"
           "        org 0\n"
           "start   movlw 0x55\n"
           "        movwf 0x06\n"
           "        goto start\n"
           "        org 0x2100\n"
           "        de 1, 2, 3, \"AB\"\n"
           "        end\n");
  TResult r = Run("program PIC16F84 " + File("f84.hex") + " --verify");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Programming: Success  Device: PIC16F84 Range: 400E - 400E"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Verifying: Success  Device: PIC16F84 Range: 4200 - 427F"),
            std::string::npos)
      << r.out;
  // With the program in the socket, a read saved as Intel HEX holds the same bytes.
  ASSERT_EQ(Run("convert " + File("f84.hex") + " " + File("f84.bin")).code, 0);
  r = Run("read PIC16F84 -o " + File("back.hex") + " --socket-image " + File("f84.bin"));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(SameWhereAssembled("back.hex", "f84.hex"));
  r = Run("verify PIC16F84 " + File("f84.hex") + " --socket-image " + File("f84.bin"));
  EXPECT_EQ(r.code, 0) << r.out << r.err;

  // The PIC12C508: its program keeps the factory calibration (the W value it starts with)
  // by leaving the calibration region out.
  Assemble("c508",
           "        processor 12c508\n"
           "        radix hex\n"
           "        __config 0x0FEA\n"
           "        __idlocs 0x4321\n"
           "        org 0\n"
           "        movwf 0x05\n"
           "        movlw 0x0C\n"
           "        goto 0x002\n"
           "        end\n");
  r = Run("program PIC12C508 " + File("c508.hex") + " --yes --verify --regions program,id,config");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Programming: Success  Device: PIC12C508 Range: 0 - 1FFF"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Verifying: Success  Device: PIC12C508 Range: 0 - 1FFF"), std::string::npos)
      << r.out;
  // A read of a fresh part brings its calibration word; one with the program gives the
  // assembler's bytes back.
  r = Run("read PIC12C508 -o " + File("fresh.hex"));
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Run("convert " + File("fresh.hex") + " " + File("fresh.bin")).code, 0);
  const std::string fresh = Slurp(dir_ + "/fresh.bin");
  ASSERT_GE(fresh.size(), 0x400u);
  EXPECT_EQ(static_cast<uint8_t>(fresh[0x3FF]) & 0x0F, 0x0C);  // MOVLW k
  ASSERT_EQ(Run("convert " + File("c508.hex") + " " + File("c508.bin")).code, 0);
  r = Run("read PIC12C508 -o " + File("back508.hex") + " --socket-image " + File("c508.bin"));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(SameWhereAssembled("back508.hex", "c508.hex"));
}

}  // namespace
