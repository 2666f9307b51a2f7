#include "devices/spi.h"

#include "framework/catalogue.h"
#include "framework/status.h"
#include "hw/guards.h"
#include "platform/app_hooks.h"

namespace devices {

namespace {
constexpr uint8_t kWrsr = 0x01, kWrite = 0x02, kRead = 0x03, kRdsr = 0x05, kWren = 0x06;
}

TSpiBus::TSpiBus(int32_t clockTime, int32_t writeTime) : t_(clockTime), tw_(writeTime), ts_(2) {}

void TSpiBus::Send(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    Line(W::Si, (value >> i) & 1);
    ClockPulse();
    WaitT();
  }
}

uint8_t TSpiBus::Receive(int bits) {
  // The other lines high.
  constexpr uint8_t kClockHigh = hw::DataValue({{W::Cs, false}, {W::Sck, true}, {W::Si, false}});
  constexpr uint8_t kClockLow = hw::DataValue({{W::Cs, false}, {W::Sck, false}, {W::Si, false}});
  uint8_t v = 0;
  for (int i = 0; i < bits; ++i) {
    lines_.WriteAside(kClockHigh);
    ts_();
    v = static_cast<uint8_t>((v << 1) | (lines_.In(W::So) ? 1 : 0));
    WaitT();
    lines_.WriteAside(kClockLow);
    WaitT();
  }
  return v;
}

void TSPIFrame::EndCommand(TSpiBus& bus) {
  bus.Line(TSpiWiring::Sck, false);
  bus.Line(TSpiWiring::Si, false);
  bus.Line(TSpiWiring::Cs, true);
  bus.WaitT();
}

void TSPIFrame::StartCommand(TSpiBus& bus) {
  EndCommand(bus);
  bus.WaitT();
  bus.WaitT();
  bus.Line(TSpiWiring::Cs, false);
}

void TSPIFrame::SendAddressed(TSpiBus& bus, uint8_t instruction, uint32_t address) {
  bus.Send(instruction, 8);
  bus.Send(address & 0xFFFF, 16);
}

bool TSPIFrame::AccessCell(char op, uint16_t& data, uint16_t deviceIndex, uint32_t address) {
  if (op != 'R' && op != 'W' && op != 'E' && op != 'S' && op != 'T') return true;
  const framework::TE2Info& row = framework::DeviceInfo(deviceIndex);
  TSpiBus bus(static_cast<int32_t>(row.ClockTime), static_cast<int32_t>(row.WriteTime));
  hw::TPriorityGuard realtime;
  StartCommand(bus);
  switch (op) {
    case 'R':
      SendAddressed(bus, kRead, address);
      data = bus.Receive(8);
      EndCommand(bus);
      break;
    case 'W':
      SendAddressed(bus, kWrite, address);
      bus.Send(data & 0xFF, 8);
      EndCommand(bus);
      bus.WaitWrite();
      break;
    case 'E':
      bus.Send(kWren, 8);
      EndCommand(bus);
      break;
    case 'S':
      bus.Send(kRdsr, 8);
      data = bus.Receive(8);
      EndCommand(bus);
      bus.WaitWrite();
      break;
    case 'T':
      bus.Send(kWrsr, 8);
      bus.Send(data & 0xFF, 8);
      EndCommand(bus);
      bus.WaitWrite();
      break;
    default:
      break;
  }
  return true;
}

bool TSPIFrame::ProgramRange() {
  // No erase before a write; the write latch is set before every byte.
  return ProgramCells(0, false, 'E');
}

void TSPIFrame::CreateWnd() {
  TE2BaseFrame::CreateWnd();
  RegisterLabel.Visible = true;
  RegisterEdit.Visible = true;
  ReadStatusBtn.Visible = true;
  WriteStatusBtn.Visible = true;
  EraseBtn.Visible = false;
}

std::unique_ptr<framework::TFamilyFrame> CreateSPIFrame() { return std::make_unique<TSPIFrame>(); }

}  // namespace devices
