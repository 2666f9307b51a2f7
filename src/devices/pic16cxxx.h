// The 14-bit-core one-time-programmable PICs (codes "p16c": PIC16C554, PIC16C556,
// PIC16C558): EPROM words cannot be erased, so programming is pulse and verify with
// over-programming; reading, verifying and blank checking are the base frame's.
#pragma once

#include <memory>

#include "devices/pic16F84Base.h"

namespace devices {

class TPIC16CXXXFrame : public TPIC16F84BaseFrame {
 public:
  static constexpr int kPulseLimit = 25;  // a new attempt while N <= 25
  static constexpr int kOverProgram = 3;

  bool ProgramDevice() override;
};

std::unique_ptr<framework::TFamilyFrame> CreatePIC16CXXXFrame();

}  // namespace devices
