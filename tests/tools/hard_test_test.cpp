#include "tools/hard_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/bench.h"
#include "sim/sources.h"
#include "support/bench_fixture.h"

namespace {

using tools::THardTestForm;

// What the target side of the serial line receives.
class TSerialListener final : public sim::TVirtualDevice {
 public:
  std::string Name() const override { return "listener"; }
  void OnLines(uint64_t, uint32_t, uint32_t) override {}
  sim::TDrive Drive(uint64_t) override { return {}; }
  void OnSerialByte(uint64_t, uint8_t byte) override { bytes.push_back(byte); }
  std::vector<uint8_t> bytes;
};

class HardTestTest : public testing_support::CalibratedBenchTest {
 protected:
  uint8_t Data() { return static_cast<uint8_t>(hw::ReadPort(hw::Ports().LptBase)); }
};

TEST_F(HardTestTest, CaptionsFollowTheVariant) {
  THardTestForm form;
  EXPECT_EQ(form.ParallelCaptions[tools::kD0], "D0-2");
  EXPECT_EQ(form.ParallelCaptions[tools::kLptGnd], "GND-18/25");
  EXPECT_EQ(form.SerialCaptions[tools::kRI], "RI-9");
  form.ComboBox1Change(2);  // "Analyser Adapter"
  EXPECT_EQ(form.ParallelCaptions[tools::kD0], "");
  EXPECT_EQ(form.ParallelCaptions[tools::kStrobe], "Power");
  EXPECT_EQ(form.ParallelCaptions[tools::kError], "Stop Button");
  form.ComboBox2Change(2);
  EXPECT_EQ(form.SerialCaptions[tools::kTxD], "TxD-16");
  EXPECT_EQ(form.SerialCaptions[tools::kCTS], "");
  for (const auto& v : tools::kParallelVariants)
    EXPECT_NE(v.captions[tools::kLptGnd][0], '\0') << v.name;
  EXPECT_STREQ(tools::kSerialVariants[2].name, "Motorola Adarter");
}

TEST_F(HardTestTest, OutputsFollowTheBoxesAndTheInversion) {
  bench->Plug(std::make_shared<sim::TLoopbackDevice>());
  THardTestForm form;
  form.FormShow();
  form.Timer1Timer();
  EXPECT_EQ(Data(), 0x00);                      // Printer Cable, all clear
  EXPECT_TRUE(bench->Level(sim::TLine::Out1));  // a clear data bit is a high adapter line
  form.ComboBox1Change(1);                      // "Base Unit": every line inverted
  form.Timer1Timer();
  EXPECT_EQ(Data(), 0xFF);
  EXPECT_FALSE(bench->Level(sim::TLine::Out1));
  EXPECT_FALSE(form.BUSYCheck);  // In1 follows Out1 through the plug: low
  form.DCheck[0] = true;         // "Output1-12"
  form.DCheck[2] = true;         // "Output3-10"
  form.Timer1Timer();
  EXPECT_EQ(Data(), 0xFA);
  EXPECT_TRUE(bench->Level(sim::TLine::Out1));
  EXPECT_TRUE(form.BUSYCheck);   // "Input1-4"
  EXPECT_TRUE(form.PECheck);     // "Input3-2"
  EXPECT_FALSE(form.ACKCheck);   // "Input2-3"
  EXPECT_FALSE(form.SLCTCheck);  // "Input4-1"
  // The supply follows "+5V-24" as a line level: off while clear under an adapter, on
  // while clear with the bare printer cable (STROBE XOR the flag off means on).
  EXPECT_FALSE(bench->Level(sim::TLine::Power));
  form.StrobeCheck = true;
  form.Timer1Timer();
  EXPECT_TRUE(bench->Level(sim::TLine::Power));
  form.ComboBox1Change(0);
  form.Timer1Timer();
  EXPECT_FALSE(bench->Level(sim::TLine::Power));

  // ERROR shows the raw stop-button bit under every variant.
  bench->PressStopAt(bench->Now());
  for (int v : {0, 1, 2}) {
    form.ComboBox1Change(v);
    form.Timer1Timer();
    EXPECT_TRUE(form.ERRORCheck) << v;
  }
  bench->ReleaseStop();
  form.Timer1Timer();
  EXPECT_FALSE(form.ERRORCheck);

  form.FormClose();
  EXPECT_EQ(Data(), 0x00);
  EXPECT_FALSE(bench->Level(sim::TLine::Power));
  EXPECT_FALSE(form.Timer1Enabled);
  EXPECT_LT(hw::Ports().ComHandle, 0);
}

TEST_F(HardTestTest, SerialPageSendsTheTxdByteAndShowsTheLines) {
  auto listener = std::make_shared<TSerialListener>();
  bench->Plug(listener);
  THardTestForm form;
  form.FormShow();
  ASSERT_GE(hw::Ports().ComHandle, 0);
  form.SerialPageShow();
  EXPECT_TRUE(bench->Level(sim::TLine::Power));
  for (const char* text : {"AA", "", "ZZ", "5"}) {
    form.TxDEdit = text;
    form.Timer1Timer();
    bench->Advance(2000000);  // one byte at 9600 baud is about 1 ms
  }
  EXPECT_EQ(listener->bytes, (std::vector<uint8_t>{0xAA, 0x00, 0x00, 0x05}));
  // A byte from the target shows in RxD.
  bench->SerialToPc(0x3C);
  bench->Advance(2000000);
  form.Timer1Timer();
  EXPECT_EQ(form.RxDStatic, "3C");
  form.Timer1Timer();
  EXPECT_EQ(form.RxDStatic, "00");
  // COM Cable: DTR follows the box inverted by the flag; RTS is the box inverted.
  form.DTRCheck = false;
  form.RTSCheck = true;
  form.Timer1Timer();
  EXPECT_EQ(hw::ReadPort(hw::Ports().ComMCR), 0x01);
  form.ComboBox2Change(1);
  form.Timer1Timer();
  EXPECT_EQ(hw::ReadPort(hw::Ports().ComMCR), 0x00);
  form.FormClose();
}

TEST_F(HardTestTest, WithoutASerialPortNothingIsSent) {
  hw::CloseComPort();
  bench->SetPortFile("COM2", sim::TPortFile::Absent);
  auto listener = std::make_shared<TSerialListener>();
  bench->Plug(listener);
  THardTestForm form;
  form.FormShow();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "COM2 is not open! See Options Com Port.");
  form.Timer1Timer();
  bench->Advance(2000000);
  EXPECT_TRUE(listener->bytes.empty());
  EXPECT_EQ(form.RxDStatic, "");
  EXPECT_FALSE(form.CDCheck || form.DSRCheck || form.CTSCheck || form.RICheck);
  EXPECT_TRUE(form.Timer1Enabled);
  form.FormClose();
}

}  // namespace
