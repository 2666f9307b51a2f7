// The CXK1011/1012/1013 (code "cxso"): 64 to 256 bytes behind a select line that is low
// while a command runs; an 8-bit address and a 4-bit operation, most significant bit
// first; a read answers 12 bits whose last 8 are the byte.
#pragma once

#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TCXKFrame : public framework::TE2BaseFrame {
 public:
  // R and W; every other op does nothing. Always true.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
  // No erase-all command.
  void CreateWnd() override;
};

std::unique_ptr<framework::TFamilyFrame> CreateCXKFrame();

}  // namespace devices
