// The kernel's termios (not the C library's), speeds included, as the kernel model keeps
// it. Plain integers, so both the C library's and the kernel's tty headers can sit beside it.
#pragma once

#include <cstdint>

namespace sim {

struct TKernelTermios {
  uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  uint8_t line = 0;
  uint8_t cc[19] = {};
  uint32_t ispeed = 9600, ospeed = 9600;
};

}  // namespace sim
