// `varnix22 encoder` through the real executable on the bench: the composed words, the
// image as it stands, and what bad entries get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/cli_bench_fixture.h"

namespace {

using testing_support::Slurp;

class CliEncoder : public testing_support::CliBenchTest {
 protected:
  CliEncoder() : CliBenchTest("encoder") {}
};

TEST_F(CliEncoder, ComposesProgramsAndReadsBackTheWords) {
  auto r =
      Run("encoder hcs200 --manufacturer-code FFFFFFFF00000000 --serial 12345abc --seed 0 "
          "--counter 1 --trip 6V --bit-time 400us -o '" +
          File("enc.bin") + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Encryption Key EDCBA54300000000  Discrim. Bits ABC"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Programming: Success  Device: HCS200 Range: 0 - 17"), std::string::npos);
  const std::string expected(
      "\x00\x00\x00\x00\x43\xA5\xCB\xED\x01\x00\x00\x00\xBC\x5A\x34\x12"
      "\x00\x00\x00\x00\x00\x00\xBC\x0A",
      24);
  EXPECT_EQ(Slurp(File("enc.bin")), expected);

  // The image file as it stands, and a random one.
  std::string image(24, '\0');
  std::mt19937 rng(3);
  for (char& c : image) c = static_cast<char>(rng());
  std::ofstream(File("random.bin"), std::ios::binary) << image;
  r = Run("encoder hcsxxx '" + File("random.bin") + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Programming: Success  Device: HCS encoder"), std::string::npos);

  // With nothing in the socket the read-back differs.
  r = Run("--socket empty encoder hcsxxx '" + File("random.bin") + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("12 Errors Found"), std::string::npos) << r.out;
}

TEST_F(CliEncoder, BadEntriesAreRefusedBeforeTheAdapterIsTouched) {
  std::ofstream(File("short.bin"), std::ios::binary) << std::string(23, 'x');
  std::ofstream(File("exists.bin"), std::ios::binary) << "keep";
  struct TCase {
    std::string args, message;
  };
  const TCase cases[] = {
      {"encoder hcs200 --manufacturer-code 0 --serial 123456789 --seed 0",
       "--serial \"123456789\" is not 1 to 8 hexadecimal digits"},
      {"encoder hcs200 --manufacturer-code 0 --serial 1 --seed 0 --counter 12345",
       "--counter \"12345\" is not 1 to 4 hexadecimal digits"},
      {"encoder hcs200 --manufacturer-code 0G --serial 1 --seed 0",
       "--manufacturer-code \"0G\" is not 1 to 16 hexadecimal digits"},
      {"encoder hcsxxx '" + File("short.bin") + "'", "holds 23 bytes; an encoder image takes 24"},
      {"encoder hcs200 --manufacturer-code 0 --serial 1 --seed 0 -o '" + File("exists.bin") + "'",
       "exists; add --force to replace it"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = Run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Programming"), std::string::npos);
  }
  EXPECT_EQ(Slurp(File("exists.bin")), "keep");
}

}  // namespace
