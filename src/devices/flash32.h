// The W29C011 (code "fl32"), a 128K x 8 page-mode flash reached through the adapter's
// shift-register board: 16 address bits and 8 data bits shifted out serially, A16..A18 on
// Out6..Out8, the byte read back shifted in serially on In2. The lines go through the
// port layer, so DataShadow follows them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/e2Base.h"
#include "framework/family_frame.h"

namespace devices {

class TFlash32Frame : public framework::TE2BaseFrame {
 public:
  // The line operations in their fixed order: Out1 low, Out1 high, ... Out8 high, and a
  // read of In2 giving the inverse of its level.
  enum TLineOp : uint8_t {
    kOut1Lo,
    kOut1Hi,
    kOut2Lo,
    kOut2Hi,
    kOut3Lo,
    kOut3Hi,
    kOut4Lo,
    kOut4Hi,
    kOut5Lo,
    kOut5Hi,
    kOut6Lo,
    kOut6Hi,
    kOut7Lo,
    kOut7Hi,
    kOut8Lo,
    kOut8Hi,
    kNotIn2,
    kLineOpCount
  };
  // The flash programs a page 200 us after the last byte loaded into it.
  static constexpr uint32_t kPageSize = 128;
  static constexpr int32_t kByteLoadTimeoutUs = 300;

  // R read, W write one byte (no wait), E disable the software data protection (and wait
  // the write time), D enable it; every other op does nothing. Always true.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
  // The base's loop (E once, then C and W per cell), with a wait for the page to be
  // programmed after its last byte, so no byte is loaded while the flash is busy.
  bool ProgramRange() override;
};

std::unique_ptr<framework::TFamilyFrame> CreateFlash32Frame();

}  // namespace devices
