// Opening the COM port where a user is waiting for it: the port layer reports a port
// that does not open as a reason, and this shows it.
#pragma once

#include <cstdint>

namespace framework {

// hw::OpenComPort, with the "Warning" box when the port does not open. Call it on the
// user-interface thread.
int32_t OpenComPortOrWarn(uint32_t baud = 9600);

}  // namespace framework
