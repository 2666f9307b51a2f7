// The TC89101P/TC89102P (code "tcto"): 128 or 256 bytes, organised as bytes or as 16-bit
// words by the level of Out2; a select line low while a command runs, an 8-bit address
// and an 8-bit instruction, least significant bit first.
#pragma once

#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TTC89Frame : public framework::TE2BaseFrame {
 public:
  // R read, W write, E enable writing, D disable it, A erase all; every other op (C
  // included) does nothing. Always true.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
};

std::unique_ptr<framework::TFamilyFrame> CreateTC89Frame();

}  // namespace devices
