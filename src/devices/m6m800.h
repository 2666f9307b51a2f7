// The M6M80011/21/41 (code "m6m8"): 64 to 256 words of 16 bits behind two select lines
// that are both low while a command runs; an 8-bit instruction and an 8-bit address,
// least significant bit first.
#pragma once

#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TM6M800Frame : public framework::TE2BaseFrame {
 public:
  // R read, W write, E enable writing, D disable it; every other op does nothing.
  // Always true.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
};

std::unique_ptr<framework::TFamilyFrame> CreateM6M800Frame();

}  // namespace devices
