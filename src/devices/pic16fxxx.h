// The 14-bit-core flash PICs (codes "p16f": PIC16F83, PIC16F84, PIC16F877): the base
// frame's algorithm as it stands.
#pragma once

#include <memory>

#include "devices/pic16F84Base.h"

namespace devices {

class TPIC16FXXXFrame : public TPIC16F84BaseFrame {};

std::unique_ptr<framework::TFamilyFrame> CreatePIC16FXXXFrame();

}  // namespace devices
