// The X24C00 (code "i2cs"): 16 bytes on the I2C lines, with no device address and no
// acknowledge; the command byte carries the operation and the four address bits.
#pragma once

#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TI2CSFrame : public framework::TE2BaseFrame {
 public:
  // R and W; every other op does nothing. Always true: nothing is acknowledged.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
};

std::unique_ptr<framework::TFamilyFrame> CreateI2CSFrame();

}  // namespace devices
