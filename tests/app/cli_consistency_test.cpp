// The command line behaves the same way everywhere: files are never replaced without
// --force, unknown commands are named, help needs no display, and a script's lines are
// out as soon as they are written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli/cli.h"
#include "hw/ports.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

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

class CliConsistency : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "cli-consistency-" + std::to_string(getpid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(CliConsistency, EveryCommandThatWritesAFileRefusesAnExistingOneTheSameWay) {
  std::ofstream(File("in.bin"), std::ios::binary) << std::string(16, '\x42');
  std::ofstream(File("taken.hex")) << "keep me";
  const std::vector<std::vector<std::string>> commands = {
      {"convert", File("in.bin"), File("taken.hex")},
      {"read", "24C02", "-o", File("taken.hex")},
      {"emulate", "24C02", "--seconds", "0.1", "--log", File("taken.hex")},
      {"emulate", "24C02", "--seconds", "0.1", "-o", File("taken.hex")},
  };
  for (const auto& args : commands) {
    const TRun r = RunCli(args);
    EXPECT_EQ(r.code, 2) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "varnix22: " + File("taken.hex") + " exists; add --force to replace it\n")
        << args[0];
    EXPECT_EQ(testing_support::Slurp(File("taken.hex")), "keep me") << args[0];
  }
  TRun r = RunCli({"convert", File("in.bin"), File("taken.hex"), "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testing_support::Slurp(File("taken.hex")).substr(0, 9), ":10000000");
}

TEST_F(CliConsistency, UnknownCommandsAreNamedAndHelpNeedsNoDisplay) {
  TRun r = RunCli({"frobnicate", "24C02"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "varnix22: unknown command \"frobnicate\" (varnix22 --help lists the commands)\n");
  r = RunCli({"--bench", "bench", "reed", "24C02"});
  EXPECT_NE(r.err.find("unknown command \"reed\""), std::string::npos) << r.err;
  r = RunCli({});
  EXPECT_EQ(r.code, 2);  // no command at all is still "a subcommand is required"

  // The window's options are listed even where no window can open.
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" VARNIX_BINARY
                          "' gui --help >'" +
                          File("help.out") + "' 2>'" + File("help.err") + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::Slurp(File("help.err"));
  EXPECT_NE(testing_support::Slurp(File("help.out")).find("--socket-erase"), std::string::npos);
}

TEST_F(CliConsistency, CommandsLoadNoQtAndTheWindowNeedsItsModule) {
  const fs::path binary = VARNIX_BINARY;
  if (!fs::exists(binary.parent_path() / "libvarnix22-gui.so"))
    GTEST_SKIP() << "built without the window";
  // A command starts without loading any Qt library (the dynamic loader lists them all).
  std::string cmd = "env LD_DEBUG=libs XDG_CONFIG_HOME='" + dir_ +
                    "' '" VARNIX_BINARY "' devices >/dev/null 2>'" + File("libs.txt") + "'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string libs = testing_support::Slurp(File("libs.txt"));
  EXPECT_NE(libs.find("libc.so"), std::string::npos) << "the loader listed nothing";
  EXPECT_EQ(libs.find("libQt6"), std::string::npos);

  // The program without the module beside it: the window cannot start, and says why.
  fs::copy_file(binary, File("varnix22"));
  fs::permissions(File("varnix22"), fs::perms::owner_all);
  cmd = "env XDG_CONFIG_HOME='" + dir_ + "' '" + File("varnix22") + "' gui --help >'" +
        File("out.txt") + "' 2>'" + File("err.txt") + "'";
  status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = testing_support::Slurp(File("err.txt"));
  EXPECT_EQ(err.rfind("varnix22: the window cannot be started: ", 0), 0u) << err;
  EXPECT_NE(err.find(File("libvarnix22-gui.so")), std::string::npos) << err;
  // Commands still work.
  cmd = "env XDG_CONFIG_HOME='" + dir_ + "' '" + File("varnix22") + "' devices >'" +
        File("out.txt") + "' 2>&1";
  status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << testing_support::Slurp(File("out.txt"));
}

TEST_F(CliConsistency, AScriptsLinesSurviveASignalAndTimeoutStopsIt) {
  std::ofstream(File("loop.usc")) << "begin\n  AddMsgDebug('started');\n  while true do ;\nend.\n";
  // Stopped from outside: the line written before is in the output all the same.
  const std::string cmd = "cd '" + dir_ +
                          "' && XDG_CONFIG_HOME=. XDG_STATE_HOME=. timeout -s TERM 3 '" +
                          VARNIX_BINARY "' script loop.usc >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 124);  // ended by the signal
  EXPECT_NE(testing_support::Slurp(File("out.txt")).find("started\n"), std::string::npos);

  // Its own time limit ends it as Stop does.
  const auto r =
      testing_support::RunVarnix(dir_, "script '" + File("loop.usc") + "' --timeout 0.5");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("started"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("ran longer than --timeout 0.5 s and was stopped"), std::string::npos)
      << r.err;
}

}  // namespace
