#include "hw/backends/sys_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace hw {

namespace {

void NoOpHandler(int) {}

class TRealSysCalls final : public TSysCalls {
 public:
  int Open(const char* path, int flags) override { return open(path, flags); }
  int Close(int fd) override { return close(fd); }
  ssize_t Read(int fd, void* buf, size_t n) override { return read(fd, buf, n); }
  ssize_t Write(int fd, const void* buf, size_t n) override { return write(fd, buf, n); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ioctl(fd, request, arg); }

  // The request sleeps in the kernel until it can go on. A one-shot timer aimed at this
  // thread delivers a signal (installed without SA_RESTART) that ends the wait with EINTR.
  int IoctlWithin(int fd, unsigned long request, void* arg, long ms) override {
    const int sig = SIGRTMAX - 1;
    struct sigaction sa {};
    struct sigaction old {};
    sa.sa_handler = NoOpHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, &old);
    sigset_t only, oldMask;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, &oldMask);

    timer_t timer{};
    sigevent sev{};
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev.sigev_signo = sig;
    sev._sigev_un._tid = gettid();
    const bool armed = timer_create(CLOCK_MONOTONIC, &sev, &timer) == 0;
    if (armed) {
      itimerspec its{};
      its.it_value.tv_sec = ms / 1000;
      its.it_value.tv_nsec = (ms % 1000) * 1000000;
      timer_settime(timer, 0, &its, nullptr);
    }
    const int rc = ioctl(fd, request, arg);
    const int err = errno;
    if (armed) timer_delete(timer);
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(sig, &old, nullptr);
    errno = err;
    return rc;
  }

  int TcGetAttr(int fd, struct termios* t) override { return tcgetattr(fd, t); }
  int TcSetAttr(int fd, const struct termios* t) override { return tcsetattr(fd, TCSANOW, t); }
  int Flock(int fd, int operation) override { return flock(fd, operation); }
  int DupAbove(int fd, int lowest) override { return fcntl(fd, F_DUPFD_CLOEXEC, lowest); }
  int Access(const char* path, int mode) override {
    return faccessat(AT_FDCWD, path, mode, AT_EACCESS);
  }

  // /proc/locks names each lock by the device and inode of the file it is on
  // ("1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"); a lock this process holds does
  // not count. The listing is bounded by the number of locks on the system.
  bool LockedByOthers(const char* path) override {
    struct stat st {};
    if (stat(path, &st) != 0) return false;
    FILE* f = std::fopen("/proc/locks", "re");
    if (!f) return false;
    const unsigned devMajor = major(st.st_dev), devMinor = minor(st.st_dev);
    const long self = static_cast<long>(getpid());
    char line[256];
    bool held = false;
    while (!held && std::fgets(line, sizeof line, f)) {
      char kind[16] = {}, mode[16] = {}, access[16] = {};
      long pid = 0;
      unsigned maj = 0, min = 0;
      unsigned long ino = 0;
      // A "->" marks a waiter, not a holder; such lines do not parse.
      if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid, &maj,
                      &min, &ino) != 7)
        continue;
      held = maj == devMajor && min == devMinor && ino == st.st_ino && pid != self;
    }
    std::fclose(f);
    return held;
  }
};

TRealSysCalls g_real;
std::atomic<TSysCalls*> g_active{&g_real};

}  // namespace

TSysCalls& RealSysCalls() { return g_real; }
TSysCalls& SysCalls() { return *g_active.load(std::memory_order_relaxed); }
void SetSysCalls(TSysCalls* calls) {
  g_active.store(calls ? calls : &g_real, std::memory_order_relaxed);
}

int SysIoctl(int fd, unsigned long request, void* arg) {
  return SysCalls().Ioctl(fd, request, arg);
}

}  // namespace hw
