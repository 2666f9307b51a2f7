// termios2 (BOTHER) speed access. <asm/termbits.h> redefines struct termios, so this file
// must not see <termios.h>; it reaches the system through SysIoctl, declared here rather
// than through sys_calls.h, which names the C library's termios.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <errno.h>

#include <cstdint>

namespace hw {

int SysIoctl(int fd, unsigned long request, void* arg);

int GetTtySpeed(int fd, uint32_t& baud) {
  struct termios2 t {};
  if (SysIoctl(fd, TCGETS2, &t) != 0) return errno;
  baud = t.c_ospeed;
  return 0;
}

int SetTtyArbitrarySpeed(int fd, uint32_t baud) {
  struct termios2 t {};
  if (SysIoctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ospeed = baud;
  t.c_ispeed = baud;
  if (SysIoctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

}  // namespace hw
