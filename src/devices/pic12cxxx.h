// The 12-bit-core one-time-programmable PICs (codes "p12c": PIC12C508, PIC12C509,
// PIC12CE518, PIC12CE519). After reset the address counter points at the configuration
// word at the top of the address space (word 0xFFF, buffer 0x1FFE) and its first
// increment wraps to word 0; the factory's oscillator calibration sits in the last
// program word. Every device operation walks the whole space in that order.
#pragma once

#include <memory>

#include "devices/pic16F84Base.h"

namespace devices {

class TPIC12CXXXFrame : public TPIC16F84BaseFrame {
 public:
  static constexpr int kPulseLimit = 8;  // a new attempt while N <= 8
  static constexpr int kOverProgram = 11;

  bool ReadDevice() override;
  bool ProgramDevice() override;
  bool VerifyDevice() override;
  bool BlankCheckDevice() override;

 private:
  bool Selected(uint32_t a) const {
    return IsProgramAddress(a) || IsCalibrationAddress(a) || IsIDAddress(a);
  }
  // Read (verify = false) or verify the whole space.
  bool ReadOrVerify(bool verify);
};

std::unique_ptr<framework::TFamilyFrame> CreatePIC12CXXXFrame();

}  // namespace devices
