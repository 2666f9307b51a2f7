#include "framework/com_port.h"

#include <string>

#include "hw/ports.h"
#include "platform/dialogs.h"

namespace framework {

int32_t OpenComPortOrWarn(uint32_t baud) {
  std::string reason;
  const int32_t h = hw::OpenComPort(baud, &reason);
  if (h == -1 && !reason.empty())
    platform::Dialogs().MessageBox("Warning", reason, platform::mbOK,
                                   platform::TMsgIcon::Exclamation);
  return h;
}

}  // namespace framework
