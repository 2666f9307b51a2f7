// What stands between this machine and the adapter: for the configured LPT and COM names,
// the device file each maps to, whether it exists, whether this user may open it (and the
// group to join if not), whether another driver or program holds it, whether ppdev is
// loaded, whether direct port access would be allowed, and what the calibration says.
// Every line says what to do about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {
class TBench;
}

namespace tools {

struct TDoctorLine {
  enum TKind { Ok, Note, Problem } kind = Ok;
  std::string text;
};

// Who asks: the checks of the file modes are made for this identity.
struct TDoctorIdentity {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::vector<uint32_t> groups;
  static TDoctorIdentity Current();
};

struct TDoctorInput {
  std::string lpt = "LPT1";
  std::string com = "COM2";
  uint32_t delay = 0;      // delay-loop cycles per second, 0 = not calibrated
  uint32_t cycleTime = 0;  // ns per sampling pass
  TDoctorIdentity who = TDoctorIdentity::Current();
  // Where the kernel lists its modules (the loaded ones, and the built-in ones too).
  std::string sysModuleDir = "/sys/module";
  // The simulated bench, when the program runs on it: its port files are checked instead.
  sim::TBench* bench = nullptr;
};

std::vector<TDoctorLine> Diagnose(const TDoctorInput& in);

// "ok       ...", "note     ...", "PROBLEM  ..."
std::string DoctorLineText(const TDoctorLine& line);
bool AnyProblem(const std::vector<TDoctorLine>& lines);

}  // namespace tools
