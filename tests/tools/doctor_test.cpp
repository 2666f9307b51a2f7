#include "tools/doctor.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/bench.h"

namespace {

using tools::TDoctorLine;

std::string Joined(const std::vector<TDoctorLine>& lines) {
  std::string s;
  for (const auto& l : lines) s += tools::DoctorLineText(l) + "\n";
  return s;
}

// Port names mapped to stand-in files in a folder of the test's own.
class DoctorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/varnix-doctor-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::filesystem::create_directory(dir + "/modules");
    lpt = dir + "/parport0";
    com = dir + "/ttyUSB0";
    std::ofstream(lpt).put('\0');
    std::ofstream(com).put('\0');
    setenv("VARNIX_LPT1", lpt.c_str(), 1);
    setenv("VARNIX_COM2", com.c_str(), 1);
    in.sysModuleDir = dir + "/modules";
    std::filesystem::create_directory(dir + "/modules/ppdev");
    in.delay = 500000;
    in.cycleTime = 1000;
    in.who = {12345, 12345, {}};  // somebody who owns none of the files
  }
  void TearDown() override {
    unsetenv("VARNIX_LPT1");
    unsetenv("VARNIX_COM2");
    std::filesystem::remove_all(dir);
  }
  std::string dir, lpt, com;
  tools::TDoctorInput in;
};

TEST_F(DoctorTest, FileWithoutRightsSaysSoInOneLine) {
  chmod(lpt.c_str(), 0);
  chmod(com.c_str(), 0666);
  const auto lines = tools::Diagnose(in);
  ASSERT_TRUE(tools::AnyProblem(lines));
  int problems = 0;
  for (const auto& l : lines) {
    if (l.kind != TDoctorLine::Problem) continue;
    ++problems;
    EXPECT_EQ(l.text.find('\n'), std::string::npos);
    EXPECT_NE(l.text.find(lpt + ": you may not open it for reading and writing; its mode 000"),
              std::string::npos)
        << l.text;
  }
  EXPECT_EQ(problems, 1) << Joined(lines);
  EXPECT_NE(Joined(lines).find("ok       LPT1 is " + lpt), std::string::npos);
}

TEST_F(DoctorTest, GroupToJoinMissingFilesModulesAndCalibration) {
  // A file the group may use but this user is not in: join the group.
  chmod(lpt.c_str(), 0660);
  chown(lpt.c_str(), 0, 0);
  std::filesystem::remove(com);
  std::filesystem::create_directory(in.sysModuleDir + "/lp");
  std::filesystem::remove(in.sysModuleDir + "/ppdev");
  in.delay = 0;
  const std::string text = Joined(tools::Diagnose(in));
  EXPECT_NE(text.find("join the group root (sudo usermod -aG root $USER"), std::string::npos)
      << text;
  EXPECT_NE(text.find("PROBLEM  " + com + " does not exist"), std::string::npos) << text;
  EXPECT_NE(text.find("PROBLEM  ppdev is not loaded: sudo modprobe ppdev"), std::string::npos);
  EXPECT_NE(text.find("PROBLEM  the printer driver lp is loaded"), std::string::npos);
  EXPECT_NE(text.find("PROBLEM  not calibrated"), std::string::npos);

  // In the group: no complaint about rights.
  in.who.groups = {0};
  EXPECT_EQ(Joined(tools::Diagnose(in)).find("you may not open"), std::string::npos);

  in.lpt = "LPT9";
  EXPECT_NE(Joined(tools::Diagnose(in)).find("PROBLEM  LPT9 is no port name"), std::string::npos);
}

TEST_F(DoctorTest, EverythingInOrderAndTheBench) {
  chmod(lpt.c_str(), 0666);
  chmod(com.c_str(), 0666);
  in.who = tools::TDoctorIdentity::Current();
  auto lines = tools::Diagnose(in);
  EXPECT_FALSE(tools::AnyProblem(lines)) << Joined(lines);
  EXPECT_NE(Joined(lines).find(lpt + ": no other program holds it"), std::string::npos);

  sim::TBench bench;
  in.bench = &bench;
  lines = tools::Diagnose(in);
  EXPECT_FALSE(tools::AnyProblem(lines)) << Joined(lines);
  for (const auto& l : lines) EXPECT_EQ(l.kind, TDoctorLine::Ok) << l.text;
  bench.SetPortFile("COM2", sim::TPortFile::Busy);
  EXPECT_NE(Joined(tools::Diagnose(in)).find("PROBLEM  COM2 on the bench"), std::string::npos);
}

}  // namespace
