#include "devices/pic16fxxx.h"

namespace devices {

std::unique_ptr<framework::TFamilyFrame> CreatePIC16FXXXFrame() {
  return std::make_unique<TPIC16FXXXFrame>();
}

}  // namespace devices
