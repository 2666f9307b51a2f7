// The 77005/77007 (code "ford"): 16 x 16 bits behind a select line that is high while a
// command runs, a start pattern 0x01 and an 8-bit instruction, most significant bit first.
#pragma once

#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TF77007Frame : public framework::TE2BaseFrame {
 public:
  // R read, W write, E enable writing, C erase; every other op does nothing. Always true.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
  // Every cell gets its own erase, enable and write, each followed by the write time.
  bool ProgramRange() override;
};

std::unique_ptr<framework::TFamilyFrame> CreateF77007Frame();

}  // namespace devices
