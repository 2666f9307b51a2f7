// The SDE2506 (code "sdes"): 128 x 8, a select line that is high while a command goes in
// and low for the read-out or programming phase, a clock, and one data pin the adapter
// both drives (Out4) and reads back (In2). Bits go least significant first.
#pragma once

#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TSDE2506Frame : public framework::TE2BaseFrame {
 public:
  // R reads, W programs (an erase pass, then a write pass, each a full write time); every
  // other op does nothing. Always true: the part answers nothing a missing one would not.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
  // No erase-all command.
  void CreateWnd() override;
};

std::unique_ptr<framework::TFamilyFrame> CreateSDE2506Frame();

}  // namespace devices
