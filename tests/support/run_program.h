// Runs the real executable as a user would, with a settings folder of its own, and
// collects its exit status and output.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct TRunResult {
  int code;
  std::string out, err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `varnix22 ARGS` with XDG_CONFIG_HOME=dir and XDG_STATE_HOME=dir (settings and the
// bench's socket of its own); its output goes through files in dir.
inline TRunResult RunVarnix(const std::string& dir, const std::string& args) {
  const std::string out = dir + "/run.out", err = dir + "/run.err";
  const std::string cmd = "XDG_CONFIG_HOME='" + dir + "' XDG_STATE_HOME='" + dir + "' '" +
                          VARNIX_BINARY "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

}  // namespace testing_support
