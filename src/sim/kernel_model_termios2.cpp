// The termios2 side of the kernel model. <asm/termbits.h> defines the kernel's struct
// termios, which clashes with the C library's, so this file sees only the kernel's.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>

#include "sim/kernel_termios.h"

namespace sim {

unsigned long Termios2GetRequest() { return TCGETS2; }
unsigned long Termios2SetRequest() { return TCSETS2; }

void Termios2ToUser(const TKernelTermios& k, void* out) {
  auto* t = static_cast<struct termios2*>(out);
  *t = {};
  t->c_iflag = k.iflag;
  t->c_oflag = k.oflag;
  t->c_cflag = k.cflag;
  t->c_lflag = k.lflag;
  t->c_line = k.line;
  for (unsigned i = 0; i < NCCS && i < sizeof k.cc; ++i) t->c_cc[i] = k.cc[i];
  t->c_ispeed = k.ispeed;
  t->c_ospeed = k.ospeed;
}

// TCSETS2: the speed fields count when the rate code says BOTHER.
void Termios2FromUser(const void* in, TKernelTermios& k) {
  const auto* t = static_cast<const struct termios2*>(in);
  k.iflag = t->c_iflag;
  k.oflag = t->c_oflag;
  k.cflag = t->c_cflag;
  k.lflag = t->c_lflag;
  k.line = t->c_line;
  for (unsigned i = 0; i < NCCS && i < sizeof k.cc; ++i) k.cc[i] = t->c_cc[i];
  if ((t->c_cflag & CBAUD) == BOTHER) {
    k.ispeed = t->c_ispeed;
    k.ospeed = t->c_ospeed;
  }
}

}  // namespace sim
