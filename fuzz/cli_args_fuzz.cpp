// Any words after a subcommand: the command line's parsing of numbers, addresses, ranges,
// durations, channel and line lists never crashes and always ends in an exit status.
// No hardware is reached (the port back end cannot be made), no path leaves the scratch
// folder (words with '/' are dropped), and commands that read the terminal or look at
// the machine are left out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "hw/io_backend.h"

namespace fs = std::filesystem;

namespace {

const std::set<std::string> kCommands = {"devices", "calibrate", "lines",  "convert", "read",
                                         "program", "verify",    "blank",  "erase",   "emulate",
                                         "encoder", "connect",   "pulse",  "freq",    "compare",
                                         "hexdec",  "capture",   "decode", "measure"};

// Small files the words may name; anything else the commands write lands next to them.
const std::set<std::string> kFixtures = {"a.bin", "a.hex", "a.s19", "t.ltf", "t.vcd"};

fs::path Scratch() {
  static const fs::path dir = [] {
    char name[] = "/tmp/varnix-cli-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    const fs::path d = name;
    setenv("HOME", name, 1);
    setenv("XDG_CONFIG_HOME", name, 1);
    setenv("XDG_DATA_HOME", name, 1);
    if (chdir(name) != 0) std::abort();
    std::ofstream(d / "a.bin", std::ios::binary) << std::string(64, '\x5a');
    std::ofstream(d / "a.hex") << ":10000000000102030405060708090A0B0C0D0E0F78\n"
                                  ":00000001FF\n";
    std::ofstream(d / "a.s19") << "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
    std::ofstream(d / "t.vcd") << "$timescale 1 us $end\n$scope module bus $end\n"
                                  "$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n"
                                  "$upscope $end\n$enddefinitions $end\n#0\n1!\n1\"\n"
                                  "#10\n0\"\n#20\n0!\n#30\n1!\n#40\n0!\n1\"\n#50\n1!\n";
    return d;
  }();
  return dir;
}

void Tidy(const fs::path& dir) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!kFixtures.count(name)) fs::remove_all(e.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  static const fs::path dir = Scratch();
  static unsigned runs = 0;
  if (++runs % 4096 == 0) Tidy(dir);
  std::vector<std::string> args;
  std::string word;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      if (word.find('/') == std::string::npos) args.push_back(word);
      word.clear();
      if (args.size() > 24) break;
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (args.empty() || !kCommands.count(args[0])) return 0;
  std::ostringstream out, err;
  const int code =
      app::RunCommandLine(args, out, err, [] { return std::unique_ptr<hw::TIoBackend>(); });
  if (code < 0) std::abort();
  return 0;
}
