// The rolling-code encoder frames: the words composed from the entries, the entry checks,
// and programming end to end on the bench through the adapter to the virtual encoder.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/hcs200.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "sim/chips.h"
#include "sim/chips/hcs_encoder.h"
#include "support/bench_fixture.h"

namespace {

using framework::MessageForm;
using sim::TLine;

constexpr uint64_t kUs = 1000;

class Hcs200Test : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    framework::e2StatusForm().OnCloseWait = [] {};
    frame.SetBuffer(&buffer);
    frame.CreateWnd();
    frame.SelectEncoder();
  }
  void TearDown() override {
    framework::e2StatusForm().OnCloseWait = nullptr;
    CalibratedBenchTest::TearDown();
  }
  std::shared_ptr<sim::THcsEncoder> Plug() {
    auto chip = std::make_shared<sim::THcsEncoder>();
    bench->Plug(chip);
    return chip;
  }
  void Enter(const char* mh, const char* ml, const char* sn, const char* sv, const char* counter) {
    frame.MH.Caption = mh;
    frame.ML.Caption = ml;
    frame.SN.Caption = sn;
    frame.SV.Caption = sv;
    frame.Counter.Caption = counter;
  }
  uint16_t BufferWord(int w) const {
    return static_cast<uint16_t>(buffer.GetByte(2 * w) | (buffer.GetByte(2 * w + 1) << 8));
  }
  std::string Violations(const sim::TVirtualChip& chip) {
    std::string s;
    for (const auto& v : chip.Violations()) s += std::to_string(v.t) + " ns: " + v.what + "\n";
    return s;
  }

  hexedit::TBytescope buffer;
  devices::THCS200Frame frame;
};

TEST_F(Hcs200Test, DefaultsAndTheFramesName) {
  EXPECT_EQ(frame.MH.Caption, "00000000");
  EXPECT_EQ(frame.Counter.Caption, "0000");
  EXPECT_EQ(frame.DB.Caption, "000");
  EXPECT_TRUE(frame.VTS9.Checked);
  EXPECT_TRUE(frame.BS200.Checked);
  EXPECT_EQ(frame.BitBtn2.Caption, "Program");
  EXPECT_EQ(frame.Name().rfind("HCS200BaseFrame_", 0), 0u);
  EXPECT_EQ(buffer.DataSize(), 24);
}

TEST_F(Hcs200Test, WordsComposedFromTheEntries) {
  // All zero with 9V and 200us: only the configuration word has bits. The words go
  // straight into the bytes: no change of the modified flag.
  buffer.SetModified(false);
  EXPECT_EQ(frame.CalculateKey(), 0);
  EXPECT_FALSE(buffer.Modified());
  for (int w = 0; w < 11; ++w) EXPECT_EQ(BufferWord(w), 0) << w;
  EXPECT_EQ(BufferWord(11), 0x3000);

  // The manufacturer's upper half all ones, lower half and seed zero: the key's upper half
  // is the serial number's complement, the discrimination bits its last three digits.
  Enter("FFFFFFFF", "00000000", "12345ABC", "00000000", "0001");
  ASSERT_EQ(frame.CalculateKey(), 0);
  EXPECT_EQ(frame.KH.Caption, "EDCBA543");
  EXPECT_EQ(frame.KL.Caption, "00000000");
  EXPECT_EQ(frame.DB.Caption, "ABC");
  const uint16_t expected[12] = {0, 0, 0xA543, 0xEDCB, 1, 0, 0x5ABC, 0x1234, 0, 0, 0, 0x3ABC};
  for (int w = 0; w < 12; ++w) EXPECT_EQ(BufferWord(w), expected[w]) << w;

  // 6V and 400us clear bits 12 and 13 and rewrite bytes 22-23.
  frame.VTS6.Checked = true, frame.VTS9.Checked = false;
  frame.BS400.Checked = true, frame.BS200.Checked = false;
  frame.MHChange();
  EXPECT_EQ(buffer.GetByte(22), 0xBC);
  EXPECT_EQ(buffer.GetByte(23), 0x0A);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Hcs200Test, InvalidAndOverlongEntries) {
  Enter("FFFFFFFF", "00000000", "00000123", "00000000", "0000");
  ASSERT_EQ(frame.CalculateKey(), 0);
  const std::vector<uint8_t> before(buffer.Bytes().begin(), buffer.Bytes().end());

  // A five-digit counter fails every calculation; the displays and buffer keep their values.
  frame.Counter.Caption = "12345";
  frame.MHChange();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Can not calculate encription key ");
  EXPECT_EQ(frame.KH.Caption, "FFFFFEDC");
  EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes().begin(), buffer.Bytes().end()), before);
  frame.CounterExit();
  EXPECT_EQ(dialogs.messages.back().text, "Wrong COUNTER VALUE");
  frame.Counter.Caption = "0000";
  dialogs.messages.clear();

  // Ten digits of the manufacturer's code: calculated from the low 32 bits, refused on exit.
  frame.MH.Caption = "123456789A";
  EXPECT_EQ(frame.CalculateKey(), 0);
  EXPECT_EQ(frame.KH.Caption, "345679B9");  // 0x3456789A ^ 0x123
  EXPECT_TRUE(dialogs.messages.empty());

  struct TExit {
    framework::TControl* field;
    void (devices::Thcs200BaseFrame::*exit)();
    const char* longest;  // still accepted
    const char* message;
  };
  const TExit exits[] = {
      {&frame.MH, &devices::Thcs200BaseFrame::MHExit, "12345678", "Wrong Manufacturer Code"},
      {&frame.ML, &devices::Thcs200BaseFrame::MLExit, "12345678", "Wrong Manufacturer Code"},
      {&frame.SN, &devices::Thcs200BaseFrame::SNExit, "12345678", "Wrong Serial Number"},
      {&frame.SV, &devices::Thcs200BaseFrame::SVExit, "12345678", "Wrong SEED  VALUE"},
      {&frame.Counter, &devices::Thcs200BaseFrame::CounterExit, "1234", "Wrong COUNTER VALUE"},
  };
  for (const TExit& e : exits) {
    SCOPED_TRACE(e.message);
    dialogs.messages.clear();
    e.field->Caption = e.longest;
    (frame.*e.exit)();
    EXPECT_TRUE(dialogs.messages.empty());
    e.field->Caption = std::string(e.longest) + "0";
    (frame.*e.exit)();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, e.message);
    EXPECT_EQ(e.field->Caption, std::string(e.longest) + "0");  // not corrected
  }
}

TEST_F(Hcs200Test, ProgramsTheEncoderWithItsTimesAndReadsItBack) {
  auto chip = Plug();
  Enter("01234567", "89ABCDEF", "0BADCAFE", "DEADBEEF", "ABCD");
  ASSERT_EQ(frame.CalculateKey(), 0);
  hw::Io().Out(hw::Ports().LptBase, 0x1E);  // the lines as the last run left them
  bench->ResetProbe();
  EXPECT_TRUE(frame.BitBtn2Click());
  EXPECT_EQ(MessageForm().MessageList().back(),
            "Programming: Success  Device: HCS200 Range: 0 - 17");
  for (int w = 0; w < 12; ++w) EXPECT_EQ(chip->Word(w), frame.Words()[w]) << w;
  EXPECT_EQ(Violations(*chip), "");

  const auto& probe = bench->Probe();
  // Clock phases of at least 200 us; after the entry's two edges, every word of the
  // programming and of the read-back is followed by the write time of 37 ms.
  const auto clock = probe.EventsOf(TLine::Out4);
  ASSERT_EQ(clock.size(), 2u + 2u * (12u * 16u * 2u));
  for (size_t i = 1; i < clock.size(); ++i) EXPECT_GE(clock[i].t - clock[i - 1].t, 200 * kUs);
  for (int w = 0; w < 24; ++w) {
    const size_t lastFall = 2 + 32 * static_cast<size_t>(w) + 31;
    if (lastFall + 1 < clock.size()) {
      EXPECT_GE(clock[lastFall + 1].t - clock[lastFall].t, 37000 * kUs) << w;
    }
  }
  // The entry: clock high 4 ms before the data pin's 4 ms pulse, 200 us before the clock
  // falls, 4 ms before the first bit.
  const auto data = probe.EventsOf(TLine::Out2);
  ASSERT_GE(data.size(), 2u);
  EXPECT_TRUE(clock[0].level);
  EXPECT_GE(data[0].t - clock[0].t, 4000 * kUs);
  EXPECT_GE(data[1].t - data[0].t, 4000 * kUs);
  EXPECT_GE(clock[1].t - data[1].t, 200 * kUs);
  EXPECT_GE(clock[2].t - clock[1].t, 4000 * kUs);
  // Out3 and Out5 low throughout; the power off at the end.
  EXPECT_EQ(probe.ChangeCount(TLine::Out3), 0u);
  EXPECT_FALSE(probe.LevelAt(TLine::Out5, clock.back().t));
  EXPECT_FALSE(bench->Level(TLine::Power));
}

TEST_F(Hcs200Test, WithoutAnEncoderTheReadBackCountsTheDifferingWords) {
  Enter("01234567", "89ABCDEF", "0BADCAFE", "DEADBEEF", "ABCD");
  ASSERT_EQ(frame.CalculateKey(), 0);
  buffer.SetByte(10, 0xFF);  // word 5 as the idle data line reads: it matches
  buffer.SetByte(11, 0xFF);
  EXPECT_FALSE(frame.BitBtn2Click());
  EXPECT_EQ(frame.ReadBackErrors(), 11);
  EXPECT_EQ(MessageForm().MessageList().back(),
            "Programming:  11 Errors Found  Device: HCS200 Range: 0 - 17");
}

TEST_F(Hcs200Test, AShortBufferIsRefusedBeforeThePortIsTouched) {
  buffer.SetDataSize(22);
  bench->ResetProbe();
  EXPECT_FALSE(frame.BitBtn2Click());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            "The encoder image takes 24 bytes; the buffer holds only 23.");
  EXPECT_TRUE(bench->Probe().Events().empty());
  EXPECT_TRUE(MessageForm().MessageList().empty());
}

TEST_F(Hcs200Test, TheImageFrameSendsTheBufferAsItStands) {
  devices::THCSXXXFrame image;
  image.SetBuffer(&buffer);
  image.CreateWnd();
  for (const auto& b : image.Controls())
    EXPECT_EQ(b.Control->Visible, std::string(b.Name) == "BitBtn2") << b.Name;
  auto chip = Plug();
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(24);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  for (int i = 0; i < 24; ++i) buffer.SetByte(i, bytes[i]);
  EXPECT_TRUE(image.BitBtn2Click());
  EXPECT_EQ(chip->Memory(), bytes);
  EXPECT_EQ(Violations(*chip), "");
}

TEST(HcsEncoderChip, AWordClockedDuringTheWriteIsLostAndRecorded) {
  // Drives the pins directly: entry, one word, then the next word's first clock 1 ms after
  // the write began.
  sim::THcsEncoder chip;
  uint64_t t = 0;
  uint32_t levels = sim::Bit(TLine::Power);
  auto set = [&](TLine l, bool high, uint64_t after) {
    t += after;
    const uint32_t old = levels;
    levels = high ? (levels | sim::Bit(l)) : (levels & ~sim::Bit(l));
    chip.OnLines(t, levels, old ^ levels);
  };
  sim::TBench bench;
  chip.OnPlug(bench, 0, levels);
  set(TLine::Out4, true, 10);
  set(TLine::Out2, true, 4'000'000);
  set(TLine::Out2, false, 4'000'000);
  set(TLine::Out4, false, 200'000);
  t += 4'000'000;
  for (int w = 0; w < 2; ++w) {
    for (int bit = 0; bit < 16; ++bit) {
      set(TLine::Out2, bit == 0, 0);
      set(TLine::Out4, true, 0);
      set(TLine::Out4, false, 200'000);
      t += 200'000;
    }
    t += w == 0 ? 1'000'000 : 0;  // the second word comes 1 ms into the first one's write
  }
  EXPECT_EQ(chip.Word(0), 0x0001);
  EXPECT_EQ(chip.Word(1), 0x0000);  // lost
  ASSERT_FALSE(chip.Violations().empty());
  EXPECT_NE(chip.Violations()[0].what.find("the word is lost"), std::string::npos);
}

}  // namespace
