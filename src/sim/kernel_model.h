// A model of what the Linux kernel does behind the `dev` back end's system calls, wired
// to the bench's ports: ppdev over parport_pc for /dev/parportN and the serial core with
// its line discipline for /dev/ttySN. It stands in for the real calls through the
// hw::TSysCalls seam, so the dev back end's translation runs against the bench's adapter
// and virtual chips exactly as the bench's own back end does.
//
// What it models, from the drivers' documented behaviour:
//  - ppdev: opening does nothing to the port; PPCLAIM registers and claims, and the claim
//    restores the new device's state: control := 0x0C (plus 0x10 when the port has an
//    interrupt); it sleeps while another driver holds the port, and fails with ENXIO for
//    a file with no port behind it or a port another driver registered exclusively.
//    Every other request needs the claim (EINVAL). PPRCONTROL answers from the kernel's
//    copy (bits 0..3); PPWCONTROL and PPFCONTROL change bits 0..3; PPDATADIR sets bit 5;
//    PPRSTATUS and PPRDATA read the port. Release and close leave the port as it is.
//  - tty: a new serial line is canonical with echo, CR to NL on input and NL to CR NL on
//    output, 9600 8N1 with HUPCL and CLOCAL. Every open raises DTR and RTS (the rate is not
//    0); the last close lowers them when HUPCL is set, ends a break and forgets TIOCEXCL.
//    The settings outlive the close. TIOCEXCL keeps other opens out (EBUSY). FIONREAD
//    counts whole lines only in canonical mode. Rates: the 16550 runs at the rate asked
//    (divisor 115200 / rate); a CP210x rounds to its table and reports the rounded rate; a
//    CH34x without break sends a NUL byte at 46 baud for a break.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "hw/backends/cmos_clock.h"
#include "hw/backends/sys_calls.h"
#include "sim/bench.h"
#include "sim/kernel_termios.h"

namespace sim {

enum class TTtyChip { Uart16550, Cp210x, Ch34xNoBreak };

class TKernelModel final : public hw::TSysCalls {
 public:
  // /dev/parport0..2 at 0x378, 0x278, 0x3BC (with an interrupt) and /dev/ttyS0..3 at
  // 0x3F8, 0x2F8, 0x3E8, 0x2E8 (16550s).
  explicit TKernelModel(TBench& bench);

  // ---- the device files ----
  // base 0: a device file with no port behind it.
  void AddParport(const std::string& path, uint16_t base, bool irq = true);
  void AddTty(const std::string& path, uint16_t base, TTtyChip chip = TTtyChip::Uart16550);
  void RemoveFile(const std::string& path);
  void SetAccessible(const std::string& path, bool accessible);  // EACCES when not

  // ---- other programs ----
  // Another driver claims the parallel port and releases it `releaseAfterNs` later
  // (UINT64_MAX: never).
  void ClaimElsewhere(const std::string& path, uint64_t releaseAfterNs);
  void RegisterExclusiveElsewhere(const std::string& path, bool on);
  // Another program holds a flock on the file.
  void LockElsewhere(const std::string& path, bool on);

  // ---- what the kernel holds ----
  uint8_t ControlCopy(const std::string& path) const;
  const TKernelTermios& Termios(const std::string& path) const;
  int OpenCount(const std::string& path) const;

  // ---- system calls made through the seam ----
  uint64_t Calls() const { return calls_; }
  const std::map<std::string, uint64_t>& CallsByName() const { return byName_; }
  void ResetCalls();

  // ---- hw::TSysCalls ----
  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  ssize_t Read(int fd, void* buf, size_t n) override;
  ssize_t Write(int fd, const void* buf, size_t n) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  int IoctlWithin(int fd, unsigned long request, void* arg, long ms) override;
  int TcGetAttr(int fd, struct termios* t) override;
  int TcSetAttr(int fd, const struct termios* t) override;
  int Flock(int fd, int operation) override;
  int DupAbove(int fd, int lowest) override;
  int Access(const char* path, int mode) override;
  bool LockedByOthers(const char* path) override;

 private:
  struct TDevice {
    bool tty = false;
    uint16_t base = 0;
    bool accessible = true;
    int lockFile = -1;  // the open file holding a flock, or -1
    bool lockedElsewhere = false;
    // parallel port
    bool irq = true;
    uint8_t ctr = 0x0C;  // parport_pc's copy of the control register
    int claimFile = -1;
    uint64_t otherUntil = 0;  // another driver holds it until then
    bool exclusiveElsewhere = false;
    // tty
    TTtyChip chip = TTtyChip::Uart16550;
    int openCount = 0;
    bool exclusive = false;
    TKernelTermios termios;
    std::deque<uint8_t> in, out;
    bool hwSet = false;  // the UART has been programmed from termios
    uint64_t breakEnd = 0;
  };
  struct TFile {  // an open file description; dups share it
    std::string path;
    int refs = 1;
  };

  int Fail(int err);
  void Count(const char* name);
  TDevice* DeviceOf(int fd, int& file);
  void Claim(TDevice& d, int file);
  void WriteControl(TDevice& d, uint8_t mask, uint8_t val);
  int ParportIoctl(TDevice& d, int file, unsigned long request, void* arg);
  int TtyIoctl(TDevice& d, unsigned long request, void* arg);
  void Service(TDevice& d);
  void Output(TDevice& d, uint8_t byte);
  void ApplyTermios(TDevice& d);
  size_t Readable(const TDevice& d) const;
  void SetModemLines(TDevice& d, uint8_t set, uint8_t clear);
  void CloseFile(int file);

  TBench& bench_;
  std::map<std::string, TDevice> devices_;
  std::map<int, TFile> files_;  // by file id
  std::map<int, int> fds_;      // descriptor -> file id
  int nextFd_ = 100, nextFile_ = 1;
  uint64_t calls_ = 0;
  std::map<std::string, uint64_t> byName_;
};

// The emulated CMOS clock of the dev back end on the bench's time: each read of the clock
// stands for one delay-loop cycle and lets two bench accesses' time pass, so waits and
// calibration come out as on the bench itself.
class TBenchCmosTime final : public hw::TCmosTimeSource {
 public:
  explicit TBenchCmosTime(TBench& bench) : bench_(bench) {}
  uint64_t MonotonicNs() override;
  int64_t RealtimeSeconds() override;

 private:
  TBench& bench_;
};

// The kernel's termios2 requests, kept apart because their header clashes with the C
// library's tty header.
unsigned long Termios2GetRequest();
unsigned long Termios2SetRequest();
void Termios2ToUser(const TKernelTermios& k, void* termios2);
void Termios2FromUser(const void* termios2, TKernelTermios& k);

}  // namespace sim
