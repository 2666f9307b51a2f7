// The 68HC05 rows through the real executable on the bench: program, verify and read the
// EEPROM of a B6 through its talkers, Test Connection, and what --region refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/cli_bench_fixture.h"

namespace {

using testing_support::Slurp;

class CliHc05 : public testing_support::CliBenchTest {
 protected:
  CliHc05() : CliBenchTest("hc05") {}
};

TEST_F(CliHc05, ProgramsVerifiesAndReadsTheEepromInOneRun) {
  std::string image(256, '\0');
  std::mt19937 rng(9);
  for (char& c : image) c = static_cast<char>(rng());
  std::ofstream(File("ee.bin"), std::ios::binary) << image;
  auto r = Run("program MC68HC05B6/4MHz '" + File("ee.bin") + "' --verify");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Programming: Success  Device: MC68HC05B6/4MHz Range: 0 - FF"),
            std::string::npos);
  EXPECT_NE(r.out.find("Verifying: Success"), std::string::npos);

  r = Run("connect MC68HC05B6/4MHz");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Connecting: Success"), std::string::npos);

  r = Run("read MC68HC05B16/4MHz --region all --start 3FF0 -o '" + File("rom.bin") + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Slurp(File("rom.bin")).size(), 16u);
}

TEST_F(CliHc05, RegionsThePanelWouldNotOffer) {
  std::ofstream(File("ee.bin"), std::ios::binary) << std::string(256, 'x');
  const char* cases[][2] = {
      {"blank MC68HC05B6/4MHz --region all", "only the EEPROM is programmed and blank-checked"},
      {"read MC68HC05B4/4MHz --region eeprom -o x.bin", "has no EEPROM"},
      {"verify 24C02 ee.bin --region all", "--region applies to 68HC05 devices only"},
      {"verify MC68HC05B6/4MHz ee.bin --end 100", "--end 100 is outside the chosen region"},
      {"connect 24C02", "is not a 68HC05 device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    std::string args = c[0];
    const auto pos = args.find("ee.bin");
    if (pos != std::string::npos) args.replace(pos, 6, "'" + File("ee.bin") + "'");
    const auto r = Run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c[1]), std::string::npos) << r.err;
  }
}

}  // namespace
