// The X24C44 and X24C30 (code "xxio"): a RAM array in front of non-volatile cells. A
// read is preceded by a recall of the cells into the RAM; programming writes the RAM and
// then stores it. Instruction and data bits go least significant first.
#pragma once

#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TX2444Frame : public framework::TE2BaseFrame {
 public:
  // R read (RAM), W write (RAM), E write enable, D write disable, L recall, S store;
  // every other op does nothing. Always true.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
  // The base's loops with one recall before the first cell.
  bool BlankCheck() override;
  bool ReadRange() override;
  bool VerifyRange() override;
  // Recall, write enable, the cells into the RAM, then one store.
  bool ProgramRange() override;
  void CreateWnd() override;

 private:
  bool recallFirst_ = false;  // the next read is the first of a range operation
};

std::unique_ptr<framework::TFamilyFrame> CreateX2444Frame();

}  // namespace devices
