// The SPI family 25C080..25C256 (codes "spis"): instruction byte and a 16-bit address,
// driven bit by bit on the adapter (/CS on Out3, SCK on Out5, SI on Out4, SO read on
// In3). The small parts with address bit 8 in the instruction derive from it (spi8.h).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/e2Base.h"
#include "hw/adapter_lines.h"

namespace devices {

// The SPI wiring: /CS, SCK and SI driven, SO read.
struct TSpiWiring {
  static constexpr hw::TLine Cs = hw::TLine::Out3, Si = hw::TLine::Out4, Sck = hw::TLine::Out5,
                             So = hw::TLine::In3;
};

// One command on the SPI wiring. The register copy is private to the command and written
// whole at every line change, so no shared shadow is needed.
class TSpiBus {
 public:
  using W = TSpiWiring;
  TSpiBus(int32_t clockTime, int32_t writeTime);
  void Line(hw::TLine line, bool high) { lines_.Set(line, high); }
  // The levels of /CS, SCK and SI in one write (true = line high).
  void Lines(bool cs, bool sck, bool si) { lines_.Set({{W::Cs, cs}, {W::Sck, sck}, {W::Si, si}}); }
  void WaitT() const { t_(); }
  void WaitWrite() const { tw_(); }
  void ClockPulse() { lines_.ClockPulse(W::Sck, t_); }
  void Send(uint32_t value, int bits);
  // SO is sampled a fixed 2 µs after the rising edge, whatever the clock time. The two
  // clock writes are fixed bytes (/CS low, SI low); the copy is left as it was.
  uint8_t Receive(int bits);

 private:
  // /CS, SCK and SI low, the other lines high.
  hw::TLineDriver<> lines_{hw::DataValue({{W::Cs, false}, {W::Sck, false}, {W::Si, false}})};
  hw::TWaitCycles t_, tw_, ts_;
};

class TSPIFrame : public framework::TE2BaseFrame {
 public:
  // R READ, W WRITE, E WREN, S RDSR, T WRSR; C, D, A and every other letter do nothing
  // and touch no port. Always true: SPI has no acknowledge, so a missing device shows up
  // only when the data is read back. R and S set data.
  bool AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) override;
  // A write enable before every byte written; no erase before it.
  bool ProgramRange() override;
  // Shows the status-register controls; this family has no erase command.
  void CreateWnd() override;

 protected:
  virtual void EndCommand(TSpiBus& bus);
  void StartCommand(TSpiBus& bus);
  // The READ or WRITE instruction byte and the address of a cell.
  virtual void SendAddressed(TSpiBus& bus, uint8_t instruction, uint32_t address);
};

std::unique_ptr<framework::TFamilyFrame> CreateSPIFrame();

}  // namespace devices
