// The system calls of the `dev` back end and of the port files, in one place: the real
// ones by default, or a model of the kernel's drivers that tests and benchmarks put in
// their stead. Every call keeps the C library's convention (-1 with errno set), so the
// code above reads as if it called the system directly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

struct termios;

namespace hw {

class TSysCalls {
 public:
  virtual ~TSysCalls() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t Read(int fd, void* buf, size_t n) = 0;
  virtual ssize_t Write(int fd, const void* buf, size_t n) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  // A request that may sleep (PPCLAIM on a port someone else holds): ended with EINTR
  // when it has not returned within `ms`.
  virtual int IoctlWithin(int fd, unsigned long request, void* arg, long ms) = 0;
  // tcgetattr/tcsetattr(TCSANOW): one TCGETS/TCSETS each. The C library's termios is not
  // the kernel's, so they stand apart from Ioctl.
  virtual int TcGetAttr(int fd, struct termios* t) = 0;
  virtual int TcSetAttr(int fd, const struct termios* t) = 0;
  virtual int Flock(int fd, int operation) = 0;
  // fcntl(F_DUPFD_CLOEXEC, lowest).
  virtual int DupAbove(int fd, int lowest) = 0;
  // faccessat(AT_EACCESS): whether this process may open `path` with `mode`.
  virtual int Access(const char* path, int mode) = 0;
  // Whether another open file (another program) holds a flock on `path`, as the kernel
  // lists it in /proc/locks; asked without opening the file.
  virtual bool LockedByOthers(const char* path) = 0;
};

// The active system calls; SetSysCalls(nullptr) puts the real ones back.
TSysCalls& SysCalls();
void SetSysCalls(TSysCalls* calls);
TSysCalls& RealSysCalls();

// Ioctl through the active system calls, for translation units that cannot include the
// C library's tty headers (termios2).
int SysIoctl(int fd, unsigned long request, void* arg);

}  // namespace hw
