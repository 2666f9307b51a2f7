#include "tools/doctor.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "hw/backends/device_paths.h"
#include "hw/backends/linux_port_files.h"
#include "hw/ports.h"
#include "sim/bench.h"

namespace tools {

namespace {

using TKind = TDoctorLine::TKind;

std::string GroupName(uint32_t gid) {
  if (const group* g = getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

bool InGroup(const TDoctorIdentity& who, uint32_t gid) {
  return who.gid == gid || std::find(who.groups.begin(), who.groups.end(), gid) != who.groups.end();
}

// Whether `who` may open a file of this owner and mode for reading and writing.
bool MayOpen(const TDoctorIdentity& who, const struct stat& st) {
  if (who.uid == 0) return true;
  if (who.uid == st.st_uid) return (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
  if (InGroup(who, st.st_gid)) return (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  return (st.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH);
}

bool ModuleLoaded(const TDoctorInput& in, const std::string& name) {
  struct stat st {};
  return stat((in.sysModuleDir + "/" + name).c_str(), &st) == 0;
}

// The effective capabilities include CAP_SYS_RAWIO (bit 17).
bool HasRawIo() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    try {
      return (std::stoull(line.substr(7), nullptr, 16) >> 17) & 1;
    } catch (...) {
      return false;
    }
  }
  return false;
}

void PortChecks(const TDoctorInput& in, const std::string& name, bool parallel,
                std::vector<TDoctorLine>& out) {
  const std::string path = hw::DevicePathOf(name);
  if (path.empty()) {
    out.push_back({TKind::Problem, name + " is no port name: choose " +
                                       (parallel ? "LPT1..LPT4" : "COM1..COM4") +
                                       " in Tools/Options (or --lpt/--com)"});
    return;
  }
  const std::string env = "VARNIX_" + name;
  out.push_back(
      {TKind::Ok, name + " is " + path + " (another file can be named with " + env + "=...)"});
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    out.push_back(
        {TKind::Problem,
         path + " does not exist: " +
             (parallel ? "load the parallel-port drivers (sudo modprobe parport_pc ppdev) and "
                         "check that the port is enabled in the BIOS"
                       : "check the port's name (a USB serial adapter is /dev/ttyUSBn: set " + env +
                             "=/dev/ttyUSB0)")});
    return;
  }
  out.push_back({TKind::Ok, path + " exists"});
  if (!MayOpen(in.who, st)) {
    const std::string group = GroupName(st.st_gid);
    const bool groupCanUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    out.push_back(
        {TKind::Problem,
         path + ": you may not open it for reading and writing; " +
             (groupCanUse
                  ? "join the group " + group + " (sudo usermod -aG " + group +
                        " $USER, then log in again)"
                  : "its mode " + std::to_string((st.st_mode >> 6) & 7) +
                        std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) +
                        " lets no group in: give it to the group " + (parallel ? "lp" : "dialout") +
                        " with mode 660 (a udev rule)")});
    return;
  }
  out.push_back({TKind::Ok, path + ": you may open it"});
  // Only this process's own view: whether the file opens now and nobody else holds it.
  if (hw::IsPortDeviceOpen(name)) {
    out.push_back({TKind::Ok, path + ": open in this program (the hardware test holds it)"});
  } else if (in.who.uid == geteuid()) {
    std::string reason;
    const int fd = hw::OpenPortDevice(name, &reason, false);
    if (fd < 0) {
      out.push_back(
          {TKind::Problem, reason + ": close the program that holds it (fuser -v " + path + ")"});
    } else {
      hw::CloseUnlistedPortDevice(fd);
      out.push_back({TKind::Ok, path + ": no other program holds it"});
    }
  }
}

}  // namespace

TDoctorIdentity TDoctorIdentity::Current() {
  TDoctorIdentity who;
  who.uid = geteuid();
  who.gid = getegid();
  const int n = getgroups(0, nullptr);
  if (n > 0) {
    std::vector<gid_t> g(static_cast<size_t>(n));
    const int got = getgroups(n, g.data());
    for (int i = 0; i < got; ++i) who.groups.push_back(g[static_cast<size_t>(i)]);
  }
  return who;
}

std::vector<TDoctorLine> Diagnose(const TDoctorInput& in) {
  std::vector<TDoctorLine> out;
  if (in.bench) {
    out.push_back({TKind::Ok,
                   "the simulated bench stands in for the adapter: no device file, "
                   "driver or permission is involved"});
    for (const auto& name : {in.lpt, in.com}) {
      std::string reason;
      if (in.bench->IsOpen(name)) {
        out.push_back({TKind::Ok, name + " on the bench: open in this program"});
        continue;
      }
      const int32_t h = in.bench->OpenPortFile(name, &reason);
      if (h < 0) {
        out.push_back(
            {TKind::Problem, name + " on the bench: " + reason +
                                 ": choose another port in Tools/Options (or --lpt/--com)"});
      } else {
        in.bench->ClosePortFile(h);
        out.push_back({TKind::Ok, name + " on the bench opens"});
      }
    }
  } else {
    PortChecks(in, in.lpt, true, out);
    PortChecks(in, in.com, false, out);
    if (ModuleLoaded(in, "ppdev"))
      out.push_back({TKind::Ok, "ppdev is loaded: the dev back end can reach the parallel port"});
    else
      out.push_back({TKind::Problem,
                     "ppdev is not loaded: sudo modprobe ppdev (and add ppdev to "
                     "/etc/modules to keep it)"});
    if (ModuleLoaded(in, "lp"))
      out.push_back({TKind::Problem,
                     "the printer driver lp is loaded and claims the parallel port "
                     "while it prints: sudo rmmod lp (and blacklist lp in "
                     "/etc/modprobe.d/ to keep it out)"});
    else
      out.push_back({TKind::Ok, "the printer driver lp is not loaded"});
#if defined(__x86_64__) || defined(__i386__)
    if (in.who.uid == 0 || (in.who.uid == geteuid() && HasRawIo()))
      out.push_back({TKind::Ok, "direct port access would be allowed (--bench direct)"});
    else
      out.push_back({TKind::Note,
                     "direct port access would not be allowed (it needs root or "
                     "CAP_SYS_RAWIO); the dev back end needs neither"});
#else
    out.push_back({TKind::Note, "direct port access needs an x86 processor; use the dev back end"});
#endif
  }
  if ((in.delay == 0 || in.cycleTime == 0) && in.bench)
    out.push_back({TKind::Note,
                   "not calibrated yet: on the bench the instruments measure the "
                   "timing for each run (varnix22 calibrate --save keeps it)"});
  else if (in.delay == 0 || in.cycleTime == 0)
    out.push_back({TKind::Problem, "not calibrated (Delay " + std::to_string(in.delay) +
                                       ", CycleTime " + std::to_string(in.cycleTime) +
                                       "): run varnix22 calibrate --save, or AutoCalibrate in "
                                       "Tools/Options/Programmer"});
  else
    out.push_back({TKind::Ok, "calibrated: Delay " + std::to_string(in.delay) +
                                  " cycles per second, CycleTime " + std::to_string(in.cycleTime) +
                                  " ns per sample"});
  return out;
}

std::string DoctorLineText(const TDoctorLine& line) {
  switch (line.kind) {
    case TKind::Ok:
      return "ok       " + line.text;
    case TKind::Note:
      return "note     " + line.text;
    default:
      return "PROBLEM  " + line.text;
  }
}

bool AnyProblem(const std::vector<TDoctorLine>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const TDoctorLine& l) { return l.kind == TKind::Problem; });
}

}  // namespace tools
