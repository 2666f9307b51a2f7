#include "tools/hard_test.h"

#include "base/convert.h"
#include "base/format.h"
#include "framework/com_port.h"
#include "hw/ports.h"

namespace tools {

const std::array<TParallelVariant, 11> kParallelVariants{{
    {"Printer Cable",
     {"D0-2", "D1-3", "D2-4", "D3-5", "D4-6", "D5-7", "D6-8", "D7-9", "STROBE-1", "ACK-10",
      "BUSY-11", "PE-12", "SLCT-13", "ERROR-15", "GND-18/25"}},
    {"Base Unit",
     {"Output1-12", "Output2-11", "Output3-10", "Output4-9", "Output5-8", "Output6-7", "Output7-6",
      "Output8-5", "+5V-24", "Input2-3", "Input1-4", "Input3-2", "Input4-1", "", "GND-20"}},
    {"Analyser Adapter",
     {"", "", "", "", "", "", "", "", "Power", "Input1-4", "Input2-3", "Input3-2", "Input4-1",
      "Stop Button", "GND-20"}},
    {"I2C Adapter",
     {"", "", "", "SDA-5", "SCL-6", "", "", "", "Vcc-8", "SDA-5", "", "", "", "", "Vss-4"}},
    {"Microwire Adapter",
     {"", "ORG-6", "CS-1", "DI-3", "CLK-2", "", "", "", "Vcc-8", "", "", "DO-4", "", "", "Vss-5"}},
    {"SDE2506 Adapter",
     {"", "", "CE-2", "D-4", "CLK-5", "", "", "", "VDD-3", "D-4", "", "", "", "", "Vss-1"}},
    {"SPI Adapter",
     {"", "", "CS-1", "SI-5", "SCK-6", "", "", "", "Vcc-8", "", "", "SO-2", "", "", "GND-4"}},
    {"PIC Adapter - DIP8",
     {"", "", "Vpp-4", "DATA-7", "CLOCK-6", "", "", "", "VDD-1", "DATA-7", "", "", "", "",
      "Vss-8"}},
    {"PIC Adapter - DIP18",
     {"", "", "Vpp-4", "DATA-14", "CLOCK-13", "", "", "", "VDD-14", "DATA-14", "", "", "", "",
      "Vss-5"}},
    {"PIC Adapter - DIP40",
     {"", "", "Vpp-1", "DATA-40", "CLOCK-39", "", "", "", "VDD-11,32", "DATA-40", "", "", "", "",
      "Vss-12,31"}},
    {"HCS KeeLoq Encoders",
     {"", "Data-6", "S0-1", "CLK-3", "S1-2", "", "", "", "VDD-8", "Data-6", "", "DO-4", "", "",
      "Vss-5"}},
}};

const std::array<TSerialVariant, 3> kSerialVariants{{
    {"COM Cable", {"CD-1", "RxD-2", "TxD-3", "DTR-4", "GND-5", "DSR-6", "RTS-7", "CTS-8", "RI-9"}},
    {"Base Unit", {"", "RxD-15", "TxD-16", "DTR-18", "GND-20", "", "RTS-17", "CTS-14", ""}},
    {"Motorola Adarter", {"", "RxD-15", "TxD-16", "", "GND-20", "", "RTS-17", "", ""}},
}};

void THardTestForm::FormCreate() {
  ComboBox1Change(0);
  ComboBox2Change(0);
}

void THardTestForm::ComboBox1Change(int index) {
  if (index < 0 || index >= static_cast<int>(kParallelVariants.size())) return;
  ComboBox1Index = index;
  const auto& v = kParallelVariants[static_cast<size_t>(index)];
  for (size_t i = 0; i < ParallelCaptions.size(); ++i) ParallelCaptions[i] = v.captions[i];
  Changed();
}

void THardTestForm::ComboBox2Change(int index) {
  if (index < -1 || index >= static_cast<int>(kSerialVariants.size())) return;
  ComboBox2Index = index;
  if (index >= 0) {
    const auto& v = kSerialVariants[static_cast<size_t>(index)];
    for (size_t i = 0; i < SerialCaptions.size(); ++i) SerialCaptions[i] = v.captions[i];
  }
  Changed();
}

bool THardTestForm::ComOpen() const { return hw::Ports().ComHandle >= 0; }

void THardTestForm::FormShow() {
  // A port that does not open says so in its own warning; the serial page then does
  // nothing.
  if (framework::OpenComPortOrWarn(9600) >= 0) hw::WritePort(hw::Ports().ComIER, 0);
  Timer1Enabled = true;
  Changed();
}

void THardTestForm::FormClose() {
  Timer1Enabled = false;
  hw::WritePort(hw::Ports().LptBase, 0);
  hw::PowerOff();
  hw::CloseComPort();
  Changed();
}

void THardTestForm::SerialPageShow() {
  hw::PowerOn();
  StrobeCheck = ParallelInvert;
  Changed();
}

void THardTestForm::SerialPageHide() {
  StrobeCheck = ParallelInvert;
  Changed();
}

uint8_t THardTestForm::DataByte() const {
  uint8_t data = 0;
  for (int n = 0; n < 8; ++n)
    if (DCheck[static_cast<size_t>(n)] != ParallelInvert) data |= static_cast<uint8_t>(1u << n);
  return data;
}

void THardTestForm::Timer1Timer() {
  auto& p = hw::Ports();
  // 1. Adapters invert every line, so that the boxes show line levels.
  ParallelInvert = ComboBox1Index != 0;
  // 2. Written directly: the shadow of the line operations is not used.
  hw::WritePort(p.LptBase, DataByte());
  // 3.
  if (StrobeCheck != ParallelInvert)
    hw::PowerOff();
  else
    hw::PowerOn();
  // 4. One read of the status register.
  const auto s = static_cast<uint8_t>(hw::ReadPort(static_cast<uint16_t>(p.LptBase + 1)));
  BUSYCheck = ((s & 0x80) == 0) != ParallelInvert;
  ACKCheck = ((s & 0x40) != 0) != ParallelInvert;
  PECheck = ((s & 0x20) != 0) != ParallelInvert;
  SLCTCheck = ((s & 0x10) != 0) != ParallelInvert;
  ERRORCheck = (s & 0x08) != 0;  // the stop button's bit, never inverted
  // 5.
  SerialInvert = ComboBox2Index <= 0;
  // 6, 7. A closed port reads as 0 and shows nothing.
  uint8_t msr = 0;
  if (ComOpen()) {
    msr = static_cast<uint8_t>(hw::ReadPort(p.ComMSR));
    uint8_t rx = 0;
    if (hw::ReadPort(p.ComLSR) & 0x01) rx = static_cast<uint8_t>(hw::ReadPort(p.ComRBR));
    RxDStatic = base::Format("%2.2x", rx);
    CDCheck = (msr & 0x80) == 0;
    DSRCheck = (msr & 0x20) == 0;
    CTSCheck = (msr & 0x10) == 0;
    RICheck = (msr & 0x40) == 0;
  } else {
    RxDStatic.clear();
    CDCheck = DSRCheck = CTSCheck = RICheck = false;
  }
  // 8. Bits 2..7 of the modem control register stay 0: OUT1, OUT2 and the loop-back
  // mode off, so the test sees the real lines.
  if (ComOpen()) {
    const auto mcr =
        static_cast<uint8_t>((DTRCheck != SerialInvert ? 0x01 : 0) | (RTSCheck ? 0 : 0x02));
    hw::WritePort(p.ComMCR, mcr);
    const auto tx = base::HexEntryToInt(TxDEdit);
    const auto byte = static_cast<uint8_t>(tx && *tx >= 0 && *tx <= 0xFF ? *tx : 0);
    (void)hw::ReadPort(p.ComRBR);
    (void)hw::ReadPort(p.ComLSR);
    hw::WritePort(p.ComRBR, byte);
  }
  Changed();
}

void THardTestForm::DiagnoseBtnClick(sim::TBench* bench) {
  TDoctorInput in;
  const auto& p = hw::Ports();
  in.lpt = p.PrinterPort;
  in.com = p.ComPort;
  in.delay = p.Delay;
  in.cycleTime = p.CycleTime;
  in.bench = bench;
  DiagnoseLines = Diagnose(in);
  Changed();
}

}  // namespace tools
