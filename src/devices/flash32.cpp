#include "devices/flash32.h"

#include "framework/catalogue.h"
#include "framework/status.h"
#include "hw/adapter_lines.h"
#include "hw/guards.h"
#include "platform/app_hooks.h"

namespace devices {

namespace {

using hw::TLine;
using TOp = TFlash32Frame::TLineOp;

struct TFlash32Wiring {
  static constexpr TLine ModeA = TLine::Out1;  // shift-register mode
  static constexpr TLine ModeB = TLine::Out2;
  static constexpr TLine ChipEnable = TLine::Out3;  // high enables the flash
  static constexpr TLine ShiftClk = TLine::Out4;
  static constexpr TLine WriteEnable = TLine::Out5;  // low writes
  static constexpr TLine A16 = TLine::Out6;          // low for a 1
  static constexpr TLine A17 = TLine::Out7;          // also the serial data (low for a 1)
  static constexpr TLine A18 = TLine::Out8;
  static constexpr TLine SerialIn = TLine::In2;  // low for a 1
};

struct TLineStep {
  TLine line;
  bool high;
};
constexpr std::array<TLineStep, TFlash32Frame::kLineOpCount> kLineOps{{
    {TLine::Out1, false},
    {TLine::Out1, true},
    {TLine::Out2, false},
    {TLine::Out2, true},
    {TLine::Out3, false},
    {TLine::Out3, true},
    {TLine::Out4, false},
    {TLine::Out4, true},
    {TLine::Out5, false},
    {TLine::Out5, true},
    {TLine::Out6, false},
    {TLine::Out6, true},
    {TLine::Out7, false},
    {TLine::Out7, true},
    {TLine::Out8, false},
    {TLine::Out8, true},
    {TFlash32Wiring::SerialIn, false},
}};
static_assert(kLineOps[TOp::kOut5Hi].line == TFlash32Wiring::WriteEnable);

class TFlashLines {
 public:
  // A line operation of the table; the read gives the inverse of In2, the others false.
  bool operator()(TOp op) {
    if (op == TOp::kNotIn2) return !lines_.In(kLineOps[op].line);
    lines_.Set(kLineOps[op].line, kLineOps[op].high);
    return false;
  }

  void ShiftOut(uint32_t v, int n) {
    (*this)(TOp::kOut1Lo);
    (*this)(TOp::kOut2Hi);
    for (int i = n - 1; i >= 0; --i) {
      (*this)(((v >> i) & 1) ? TOp::kOut7Lo : TOp::kOut7Hi);
      (*this)(TOp::kOut4Lo);
      (*this)(TOp::kOut4Hi);
    }
  }
  uint32_t ShiftIn(int n) {
    (*this)(TOp::kOut1Hi);
    (*this)(TOp::kOut2Lo);
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if ((*this)(TOp::kNotIn2)) v |= 1u << i;
      (*this)(TOp::kOut4Lo);
      (*this)(TOp::kOut4Hi);
    }
    return v;
  }
  void SetAddress(uint32_t a, uint8_t d) {
    ShiftOut((a & 0xFFFF) << 8 | d, 24);
    (*this)((a >> 18) & 1 ? TOp::kOut8Lo : TOp::kOut8Hi);
    (*this)((a >> 17) & 1 ? TOp::kOut7Lo : TOp::kOut7Hi);
    (*this)((a >> 16) & 1 ? TOp::kOut6Lo : TOp::kOut6Hi);
  }
  void Write(uint32_t a, uint8_t d) {
    (*this)(TOp::kOut3Lo);
    (*this)(TOp::kOut5Hi);
    SetAddress(a, d);
    (*this)(TOp::kOut5Lo);
    (*this)(TOp::kOut3Hi);
    (*this)(TOp::kOut3Lo);
    (*this)(TOp::kOut5Hi);
  }
  uint32_t Read(uint32_t a) {
    (*this)(TOp::kOut3Lo);
    (*this)(TOp::kOut5Hi);
    SetAddress(a, 0);
    (*this)(TOp::kOut3Hi);
    // Load the data lines into the register, then hold it.
    (*this)(TOp::kOut1Lo);
    (*this)(TOp::kOut2Lo);
    (*this)(TOp::kOut4Lo);
    (*this)(TOp::kOut4Hi);
    (*this)(TOp::kOut1Hi);
    (*this)(TOp::kOut2Hi);
    (*this)(TOp::kOut3Lo);
    return ShiftIn(24);
  }

 private:
  // The engine alone drives the lines during a cell: no locked operation per edge.
  hw::TLineDriver<hw::TCopy::Owned> lines_;
};

}  // namespace

bool TFlash32Frame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W' && op != 'E' && op != 'D') return true;
  TFlashLines lines;
  hw::TPriorityGuard realtime;
  switch (op) {
    case 'R':
      // The first bit in is bit 0; only the byte is the flash's (whatever a board's
      // register shifts in behind it must not reach a verify or blank check).
      data = static_cast<uint16_t>(lines.Read(address) & 0xFF);
      break;
    case 'W':
      lines.Write(address, static_cast<uint8_t>(data));
      break;
    case 'E':
      for (auto [a, d] : {std::pair<uint32_t, uint8_t>{0x5555, 0xAA},
                          {0x2AAA, 0x55},
                          {0x5555, 0x80},
                          {0x5555, 0xAA},
                          {0x2AAA, 0x55},
                          {0x5555, 0x20}})
        lines.Write(a, d);
      hw::TWaitCycles(static_cast<int32_t>(framework::DeviceInfo(deviceIndex).WriteTime))();
      break;
    default:  // D
      lines.Write(0x5555, 0xAA);
      lines.Write(0x2AAA, 0x55);
      lines.Write(0x5555, 0xA0);
      break;
  }
  return true;
}

bool TFlash32Frame::ProgramRange() {
  const uint32_t first = FirstCell(), last = LastCell();
  // The byte-load time-out and the page's programming time.
  const hw::TWaitCycles pageDone(
      kByteLoadTimeoutUs + static_cast<int32_t>(framework::DeviceInfo(deviceIndex_).WriteTime));
  hw::TPowerGuard power;
  framework::e2StatusForm().BeginStatus(framework::smProgram, deviceIndex_, start_, end_);
  framework::UserBreak = false;
  uint16_t unused = 0;
  AccessCell('E', unused, deviceIndex_, 0);
  bool result = true;
  for (uint32_t cell = first;; ++cell) {
    uint16_t data = CellFromBuffer(cell);
    framework::e2StatusForm().ShowProgress(ByteAddress(cell));
    uint16_t copy = data;
    AccessCell('C', copy, deviceIndex_, cell);
    result = AccessCell('W', data, deviceIndex_, cell);
    platform::ProcessMessages();
    const bool stop = !result || cell >= last || framework::UserBreak;
    if (stop || cell % kPageSize == kPageSize - 1) {
      hw::TPriorityGuard realtime;
      pageDone();
    }
    if (stop) break;
  }
  framework::e2StatusForm().EndStatus(result, framework::UserBreak, 0);
  return result;
}

std::unique_ptr<framework::TFamilyFrame> CreateFlash32Frame() {
  return std::make_unique<TFlash32Frame>();
}

}  // namespace devices
