// Saves that survive: whatever cuts a save off (the process killed, a full disk, a folder
// that cannot be written, a folder where the file should be), the file keeps its old
// content or gets the complete new one, no temporary file piles up, and the user reads
// "Cannot save <file>: <why>".
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "analyser/trace.h"
#include "analyser/vcd_file.h"
#include "framework/programmer_frame.h"
#include "hexedit/bytescope.h"
#include "hexedit/file_io.h"
#include "hexedit/formats.h"
#include "hexedit/test_files.h"
#include "platform/settings_store.h"
#include "sim/chips.h"
#include "sim/socket_store.h"
#include "support/fake_dialogs.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using hexedit_test::ReadText;
using hexedit_test::TTempDir;
using hexedit_test::WriteText;

constexpr uid_t kNobody = 65534;

// Everything in the folder but `keep`: temporary files a save left behind.
std::vector<std::string> Others(const TTempDir& dir, const std::string& keep) {
  std::vector<std::string> names = dir.Names();
  names.erase(std::remove(names.begin(), names.end(), keep), names.end());
  return names;
}

struct TChildResult {
  int code;             // 0 saved, 1 refused, other: the child went wrong
  std::string message;  // what the save reported
};

// Runs `save` in a child process, under a file size limit (0: none; SIGXFSZ ignored so
// that the write fails with EFBIG as on a full disk) and as nobody when asked.
TChildResult InChild(const std::function<std::string()>& save, rlim_t fileSizeLimit,
                     bool asNobody) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, "pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
    if (fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit small = {fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(4);
    }
    const std::string message = save();
    (void)!::write(pipeFds[1], message.data(), message.size());
    ::_exit(message.empty() ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t k; (k = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<size_t>(k));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, message};
}

// Every writer of the program, each saving well over 100 bytes to `path`; "" when saved,
// else the message the user reads.
struct TWriter {
  const char* name;
  std::function<std::string(const std::string& path)> save;
};

std::vector<TWriter> Writers() {
  auto buffer = [](hexedit::TBufferFormat format) {
    return [format](const std::string& path) {
      hexedit::TBytescope scope;
      scope.TakeContent(std::vector<uint8_t>(1000, 0xA5), "Untitled1");
      hexedit::TFileError error;
      return hexedit::WriteBufferFile(scope, path, format, false, &error) ? std::string()
                                                                          : error.Message();
    };
  };
  return {
      {"the writer itself",
       [](const std::string& path) {
         std::string reason;
         return base::WriteFileAtomically(path, std::string(1000, 'n'), &reason) ? "" : reason;
       }},
      {"buffer, binary", buffer(hexedit::TBufferFormat::Binary)},
      {"buffer, Intel HEX", buffer(hexedit::TBufferFormat::IntelHex)},
      {"buffer, S-records", buffer(hexedit::TBufferFormat::MotorolaS)},
      {"analyser trace",
       [](const std::string& path) {
         analyser::TTrace t;
         t.Header.Period = 500;
         for (uint32_t i = 0; i < 200; ++i) {
           t.Data.push_back(static_cast<uint8_t>(i & 0xF0));
           t.Times.push_back(i * 10);
         }
         t.Count = 200;
         hexedit::TFileError error;
         return analyser::SaveTraceFile(path, t, &error) ? std::string() : error.Message();
       }},
      {"settings",
       [](const std::string& path) {
         platform::TSettingsStore store;
         store.WriteString("Controller", "Note", std::string(1000, 's'));
         std::string reason;
         return store.SaveTo(path, &reason) ? "" : reason;
       }},
      {"socket image",
       [](const std::string& path) {
         // The store names the file after the chip: the test's file is called so.
         const sim::TSocketStore store(fs::path(path).parent_path().string());
         auto chip = sim::MakeVirtualChip("24C16");
         std::string reason;
         if (store.PathOf(chip->Name()) != path) return "wrong path " + store.PathOf(chip->Name());
         return store.Save(*chip, reason) ? "" : reason;
       }},
  };
}

const char* const kFile = "24C16.bin";
const std::string kOld = "the file as it was";

TEST(SavesThatSurvive, AFullDiskLeavesTheFileAsItWasWithAReason) {
  for (const auto& writer : Writers()) {
    TTempDir dir;
    const std::string path = dir / kFile;
    WriteText(path, kOld);
    const TChildResult r = InChild([&] { return writer.save(path); }, 100, false);
    EXPECT_EQ(r.code, 1) << writer.name;
    EXPECT_EQ(r.message, "Cannot save " + path + ": File too large") << writer.name;
    EXPECT_EQ(ReadText(path), kOld) << writer.name;
    EXPECT_TRUE(Others(dir, kFile).empty()) << writer.name << ": a temporary file was left";
    // Without the limit the same save goes through: the failure was the disk's.
    EXPECT_EQ(writer.save(path), "") << writer.name;
    EXPECT_NE(ReadText(path), kOld) << writer.name;
    EXPECT_TRUE(Others(dir, kFile).empty()) << writer.name;
  }
}

TEST(SavesThatSurvive, AReadOnlyFolderAndAFolderInTheWayAreRefused) {
  const bool root = ::geteuid() == 0;  // root writes anywhere: the save runs as nobody
  for (const auto& writer : Writers()) {
    TTempDir dir;
    const std::string path = dir / kFile;
    WriteText(path, kOld);
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.path().c_str(), 0555);
    TChildResult r = InChild([&] { return writer.save(path); }, 0, root);
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(r.code, 1) << writer.name;
    EXPECT_EQ(r.message, "Cannot save " + path + ": Permission denied") << writer.name;
    EXPECT_EQ(ReadText(path), kOld) << writer.name;
    EXPECT_TRUE(Others(dir, kFile).empty()) << writer.name;

    fs::remove(path);
    fs::create_directories(path + "/inside");
    r = InChild([&] { return writer.save(path); }, 0, false);
    EXPECT_EQ(r.code, 1) << writer.name;
    EXPECT_EQ(r.message, "Cannot save " + path + ": it is a directory") << writer.name;
    EXPECT_TRUE(fs::is_directory(path + "/inside")) << writer.name;
    EXPECT_TRUE(Others(dir, kFile).empty()) << writer.name;
  }
}

// A child saves a large buffer and is killed at a random moment, 200 times (seeded): the
// file is always whole, the old content or the new, never a part. The kill leaves the
// child's temporary file; the next save of that file removes it, so there is never more
// than one.
TEST(SavesThatSurvive, AKillAtAnyMomentLeavesTheOldFileOrTheNewOne) {
  TTempDir dir;
  const std::string path = dir / "image.bin";
  constexpr size_t kSize = size_t{4} << 20;
  auto save = [&](uint8_t fill) {
    hexedit::TBytescope scope;
    scope.TakeContent(std::vector<uint8_t>(kSize, fill), "Untitled1");
    return hexedit::WriteBufferFile(scope, path, hexedit::TBufferFormat::Binary, false, nullptr);
  };
  ASSERT_TRUE(save(0));

  // How long a whole save takes in a child, from the fork on.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(InChild([&] { return save(0) ? "" : "failed"; }, 0, false).code, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();

  std::mt19937 rng(20261213);
  std::uniform_int_distribution<long> delay(0, whole + whole / 4);
  uint8_t current = 0;
  int keptOld = 0, tookNew = 0, cutMidWrite = 0;
  for (int round = 1; round <= 200; ++round) {
    const auto fill = static_cast<uint8_t>(round % 250 + 1);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(save(fill) ? 0 : 1);
    const long us = delay(rng);
    const struct timespec pause = {us / 1000000, (us % 1000000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    const std::string bytes = ReadText(path);
    ASSERT_EQ(bytes.size(), kSize) << "round " << round;
    const auto first = static_cast<uint8_t>(bytes[0]);
    ASSERT_TRUE(first == current || first == fill) << "round " << round;
    ASSERT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "round " << round;
    (first == current ? keptOld : tookNew)++;
    current = first;
    const auto temps = Others(dir, "image.bin");
    ASSERT_LE(temps.size(), 1u) << "round " << round << ": temporary files pile up";
    cutMidWrite += static_cast<int>(temps.size());
  }
  std::cout << "[ saves ] 200 kills within " << whole + whole / 4 << " us: " << keptOld
            << " kept the old file, " << tookNew << " had the new one, " << cutMidWrite
            << " cut a write off\n";
  EXPECT_GT(cutMidWrite, 0) << "no kill landed during a write";

  // A temporary file of a process that still runs is not a leftover: it stays.
  const std::string live = dir / (".image.bin.tmp-" + std::to_string(::getpid()) + "-999");
  WriteText(live, "in progress");
  ASSERT_TRUE(save(7));
  EXPECT_EQ(Others(dir, "image.bin"), std::vector<std::string>{fs::path(live).filename()});
}

TEST(SavesThatSurvive, ANewFileFollowsTheUmaskAReplacedOneKeepsItsMode) {
  TTempDir dir;
  const std::string path = dir / "p.bin";
  const mode_t old = ::umask(022);
  ASSERT_TRUE(base::WriteFileAtomically(path, "one"));
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::chmod(path.c_str(), 0600);
  ASSERT_TRUE(base::WriteFileAtomically(path, "two"));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadText(path), "two");
}

TEST(SavesThatSurvive, TheWindowTellsWhyASaveFailed) {
  testing_support::TFakeDialogs dialogs;
  TTempDir dir;
  const std::string path = dir / "taken";
  fs::create_directories(path);
  const std::string reason = "Cannot save " + path + ": it is a directory";

  hexedit::TBytescope buffer;  // the pop-up menu's Save of a buffer named so
  buffer.TakeContent({1, 2, 3}, path);
  EXPECT_FALSE(buffer.MenuSave());
  framework::TProgrammerFrame panel(&buffer);  // the Emulator tab's list
  panel.ListBox1.Items = {"a line"};
  dialogs.fileNames.push_back(path);
  EXPECT_FALSE(panel.SaveClick());

  ASSERT_EQ(dialogs.messages.size(), 2u);
  for (const auto& m : dialogs.messages) EXPECT_EQ(m.text, reason);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"});
}

// Through the command line as a user runs it: exit status 1 and the reason on stderr,
// the file as it was. `ulimit -f` and an ignored SIGXFSZ stand in for a full disk.
class SavesFromTheCommandLine : public ::testing::Test {
 protected:
  testing_support::TRunResult Run(const std::string& args, bool fullDisk) {
    const std::string limit = fullDisk ? "ulimit -f 1; trap '' XFSZ; " : "";
    const std::string out = dir / "run.out", err = dir / "run.err";
    const std::string cmd = limit + "XDG_CONFIG_HOME='" + dir.path().string() +
                            "' XDG_STATE_HOME='" + dir.path().string() + "' '" VARNIX_BINARY "' " +
                            args + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::Slurp(out),
            testing_support::Slurp(err)};
  }
  std::string File(const std::string& name) const { return dir / name; }
  TTempDir dir;
};

TEST_F(SavesFromTheCommandLine, ConvertReadAndCaptureReportAFailedSave) {
  ASSERT_EQ(Run("calibrate --save", false).code, 0);
  hexedit_test::WriteBytes(File("in.bin"), hexedit_test::RandomBytes(4000, 3));
  struct Case {
    std::string args, output;
  };
  for (const Case& c :
       {Case{"convert --force '" + File("in.bin") + "' '" + File("out.hex") + "'", File("out.hex")},
        Case{"read 24C02 --force -o '" + File("chip.hex") + "'", File("chip.hex")},
        Case{"capture --bench bench --source i2c:0102A5 --force -o '" + File("bus.ltf") + "'",
             File("bus.ltf")}}) {
    WriteText(c.output, kOld);
    auto r = Run(c.args, true);
    EXPECT_EQ(r.code, 1) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find("Cannot save " + c.output + ": File too large"), std::string::npos)
        << c.args << "\n"
        << r.err;
    EXPECT_EQ(ReadText(c.output), kOld) << c.args;

    fs::remove(c.output);
    fs::create_directories(c.output);
    r = Run(c.args, false);
    EXPECT_EQ(r.code, 1) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find("Cannot save " + c.output + ": it is a directory"), std::string::npos)
        << c.args << "\n"
        << r.err;
    fs::remove(c.output);
    r = Run(c.args, false);
    EXPECT_EQ(r.code, 0) << c.args << "\n" << r.err;
  }
  for (const auto& name : dir.Names())
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " was left behind";
}

}  // namespace
