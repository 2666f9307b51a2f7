// The PIC frames end to end on the bench: frame -> command engine -> adapter -> virtual
// PIC in the socket, asserted on the part's memory, the probe's record and the windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/pic12cxxx.h"
#include "devices/pic16cxxx.h"
#include "devices/pic16fxxx.h"
#include "devices/pic_trace.h"
#include "framework/catalogue.h"
#include "framework/programmer_frame.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "platform/app_hooks.h"
#include "sim/chips/pic.h"
#include "support/bench_fixture.h"

namespace {

using devices_test::PicFrames;
using framework::DeviceInfo;
using framework::MessageForm;
using sim::TLine;

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000 * kUs;

std::string Violations(const sim::TVirtualChip& chip) {
  std::string s;
  for (const auto& v : chip.Violations()) s += std::to_string(v.t) + " ns: " + v.what + "\n";
  return s;
}

class PicTest : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    framework::e2StatusForm().OnCloseWait = [] {};
    for (devices::TPIC16F84BaseFrame* f : {static_cast<devices::TPIC16F84BaseFrame*>(&p16f),
                                           static_cast<devices::TPIC16F84BaseFrame*>(&p16c),
                                           static_cast<devices::TPIC16F84BaseFrame*>(&p12c)}) {
      f->SetBuffer(&buffer);
      f->CreateWnd();
    }
  }
  void TearDown() override {
    framework::e2StatusForm().OnCloseWait = nullptr;
    CalibratedBenchTest::TearDown();
  }
  // Selects the device on the frame of its code and puts a fresh part in the socket.
  std::shared_ptr<sim::TVirtualPic> Pick(const std::string& name, uint64_t seed = 1) {
    index = static_cast<uint16_t>(framework::IndexOfDeviceName(name));
    const std::string code = DeviceInfo(index).Code;
    frame = code.rfind("p16f", 0) == 0   ? static_cast<devices::TPIC16F84BaseFrame*>(&p16f)
            : code.rfind("p16c", 0) == 0 ? static_cast<devices::TPIC16F84BaseFrame*>(&p16c)
                                         : static_cast<devices::TPIC16F84BaseFrame*>(&p12c);
    frame->SetDevice(index);
    auto chip = std::make_shared<sim::TVirtualPic>(*sim::FindPicParams(name), seed);
    bench->Plug(chip);
    bench->Probe().Enable(true);
    bench->ResetProbe();
    return chip;
  }
  void Fill(uint8_t value) { std::fill(buffer.Data(), buffer.Data() + buffer.DataSize(), value); }
  void PutWord(uint32_t a, uint16_t w) {
    buffer.SetByte(a, static_cast<uint8_t>(w));
    buffer.SetByte(a + 1, static_cast<uint8_t>(w >> 8));
  }
  uint16_t BufferWord(uint32_t a) const {
    return static_cast<uint16_t>(buffer.GetByte(a) | buffer.GetByte(a + 1) << 8);
  }
  // A random image of the part in the buffer: words within the core, EEPROM bytes with
  // a 0 high byte, configuration without code protection.
  void RandomImage(unsigned seed) {
    const auto& row = DeviceInfo(index);
    std::mt19937 rng(seed);
    const uint16_t mask = devices::CoreMask(row.AddrBits);
    Fill(0);
    for (uint32_t a = row.ProgStart; a < row.ProgStart + row.ProgSize; a += 2)
      PutWord(a, static_cast<uint16_t>(rng() & mask));
    for (uint32_t a = row.IdStart; a < row.IdStart + row.IdSize; a += 2)
      PutWord(a, static_cast<uint16_t>(rng() & mask));
    PutWord(row.ConfigAddr, 0x3FF1);
    if (row.Flags & framework::kFlagDataEeprom)
      for (uint32_t a = row.DataStart; a < row.DataStart + row.Size; a += 2)
        PutWord(a, static_cast<uint8_t>(rng()));
  }
  const std::vector<std::string> Lines() const {
    return {MessageForm().MessageList().begin(), MessageForm().MessageList().end()};
  }

  hexedit::TBytescope buffer;
  devices::TPIC16FXXXFrame p16f;
  devices::TPIC16CXXXFrame p16c;
  devices::TPIC12CXXXFrame p12c;
  devices::TPIC16F84BaseFrame* frame = &p16f;
  uint16_t index = 0;
};

TEST_F(PicTest, EveryFlashRowProgramsVerifiesAndReadsBackWithinTheTimingsThePartNeeds) {
  for (const char* name : {"PIC16F83", "PIC16F84", "PIC16F877"}) {
    SCOPED_TRACE(name);
    auto chip = Pick(name);
    if (std::string(name) == "PIC16F877") bench->Probe().Enable(false);  // 8K words
    EXPECT_TRUE(frame->BlankCheckDevice());
    RandomImage(7);
    const std::vector<uint8_t> image(buffer.Data(), buffer.Data() + buffer.DataSize());
    EXPECT_TRUE(frame->ProgramDevice());
    EXPECT_TRUE(frame->VerifyDevice());
    const auto& row = DeviceInfo(index);
    for (uint32_t a = 0; a < row.ImageSize; a += 2) {
      const bool used = (a < row.ProgSize) || (a >= row.IdStart && a < row.IdStart + row.IdSize) ||
                        a == row.ConfigAddr || (a >= row.DataStart && a < row.DataStart + row.Size);
      if (used) {
        ASSERT_EQ(chip->Word(a / 2), BufferWord(a) & 0x3FFF) << std::hex << a;
      }
    }
    Fill(0);
    EXPECT_TRUE(frame->ReadDevice());
    for (uint32_t a = 0; a < row.ImageSize; ++a) {
      const bool used = (a < row.ProgSize) || (a >= row.IdStart && a < row.IdStart + row.IdSize) ||
                        (a >= row.ConfigAddr && a <= row.ConfigAddr + 1) ||
                        (a >= row.DataStart && a < row.DataStart + row.Size);
      if (used) {
        ASSERT_EQ(buffer.GetByte(a), image[a]) << std::hex << a;
      }
    }
    EXPECT_FALSE(frame->BlankCheckDevice());
    EXPECT_EQ(Violations(*chip), "");
  }
  // The probe of the last flash part with the probe on: every clock phase at least T1,
  // and after every Begin Programming at least T2 before the next clock.
  auto chip = Pick("PIC16F84");
  RandomImage(3);
  EXPECT_TRUE(frame->ProgramDevice());
  const auto& probe = bench->Probe();
  EXPECT_GE(probe.MinStableTime(TLine::Out5), 10 * kUs);
  const auto frames = PicFrames(probe);
  size_t begins = 0;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    if (frames[i].command != 0x08) continue;
    ++begins;
    ASSERT_GE(frames[i + 1].start - frames[i].end, 10 * kMs);
  }
  EXPECT_EQ(begins, 1024u + 64 + 1 + 4);
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(PicTest, ReadingA16F84FillsExactlyItsFourAreas) {
  auto chip = Pick("PIC16F84");
  for (uint32_t w = 0; w < 1024; ++w) chip->SetWord(w, static_cast<uint16_t>(w * 7 & 0x3FFF));
  for (uint32_t n = 0; n < 64; ++n) chip->SetEeprom(n, static_cast<uint8_t>(0x80 + n));
  for (uint32_t i = 0; i < 4; ++i) chip->SetWord(0x2000 + i, static_cast<uint16_t>(0x100 + i));
  chip->SetWord(0x2007, 0x3FF9);
  Fill(0xA5);
  EXPECT_TRUE(frame->ReadDevice());
  for (uint32_t a = 0; a < 0x4280; ++a) {
    uint8_t expected = 0xA5;
    if (a < 0x800)
      expected = static_cast<uint8_t>((a & 1) ? (a / 2 * 7 & 0x3FFF) >> 8 : (a / 2 * 7));
    else if (a >= 0x4000 && a < 0x4008)
      expected = static_cast<uint8_t>((a & 1) ? 0x01 : (a - 0x4000) / 2);
    else if (a == 0x400E || a == 0x400F)
      expected = (a & 1) ? 0x3F : 0xF9;
    else if (a >= 0x4200)
      expected = (a & 1) ? 0 : static_cast<uint8_t>(0x80 + (a - 0x4200) / 2);
    ASSERT_EQ(buffer.GetByte(a), expected) << std::hex << a;
  }
  // The reading lines in region order: program, EEPROM, ID, (calibration skipped), config.
  const std::vector<std::string> want{
      "Reading: Success  Device: PIC16F84 Range: 0 - 7FF",
      "Reading: Success  Device: PIC16F84 Range: 4200 - 427F",
      "Reading: Success  Device: PIC16F84 Range: 4000 - 4007",
      "Reading: Success  Device: PIC16F84 Range: 400E - 400E",
  };
  EXPECT_EQ(Lines(), want);
  // The read command's frames as the probe saw them: one Read Data per word, the data the
  // part sent, and the power cycle around the operation.
  const auto frames = PicFrames(bench->Probe());
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].command, 0x04);
  EXPECT_EQ(frames[1].command, 0x06);
  EXPECT_EQ(frames[2].data, 7);  // word 1
  EXPECT_FALSE(bench->Level(TLine::Power));
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(PicTest, AnUntickedBoxIsSkippedExceptByTheBlankCheck) {
  auto chip = Pick("PIC16F84");
  chip->SetWord(5, 0x1234);
  frame->ProgramCheck.Checked = false;
  Fill(0);
  EXPECT_TRUE(frame->ReadDevice());
  EXPECT_EQ(BufferWord(10), 0);  // not read
  Fill(0xFF);
  PutWord(0, 0x0000);
  EXPECT_TRUE(frame->ProgramDevice());
  EXPECT_EQ(chip->Word(0), 0x3FFF);  // not programmed
  EXPECT_EQ(chip->Word(5), 0x1234);
  MessageForm().ClearMessagesClick();
  EXPECT_TRUE(frame->VerifyDevice());  // words 0 and 5 differ, but are not compared
  for (const auto& line : Lines()) EXPECT_EQ(line.find("Verify Error"), std::string::npos);
  MessageForm().ClearMessagesClick();
  // The program memory is still blank-checked.
  EXPECT_FALSE(frame->BlankCheckDevice());
  EXPECT_EQ(Lines().front(), "Blank Checking:  1 Errors Found  Device: PIC16F84 Range: 0 - 7FF");
}

TEST_F(PicTest, VerifyOfABlankPartAgainstZerosStopsAfterTheProgramRegion) {
  Pick("PIC16F84");
  Fill(0);
  EXPECT_FALSE(frame->VerifyDevice());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1025u);
  EXPECT_EQ(lines[0], "Verify Error [0] = 00 Read 3FFF");
  EXPECT_EQ(lines[1023], "Verify Error [7FE] = 00 Read 3FFF");
  EXPECT_EQ(lines[1024], "Verifying:  1024 Errors Found  Device: PIC16F84 Range: 0 - 7FF");
}

TEST_F(PicTest, AStuckDataLineReadsTheBlankValueOrFailsTheFirstWord) {
  auto chip = Pick("PIC16F84");
  for (auto* box : {&frame->IDCheck, &frame->ConfigCheck, &frame->EEPROMCheck})
    box->Checked = false;
  chip->SetWord(0, 0x0123);
  chip->StickData(true);
  Fill(0);
  EXPECT_TRUE(frame->ReadDevice());
  EXPECT_EQ(BufferWord(0), 0x3FFF);
  // Stuck low, programming stops at the first word that does not read back.
  chip->StickData(false);
  Fill(0xFF);
  bench->ResetProbe();
  EXPECT_FALSE(frame->ProgramDevice());
  EXPECT_EQ(Lines().back(), "Programming: Errors Found  Device: PIC16F84 Range: 0 - 7FF");
  size_t begins = 0;
  for (const auto& f : PicFrames(bench->Probe())) begins += f.command == 0x08;
  EXPECT_EQ(begins, 1u);
}

TEST_F(PicTest, SelectingADeviceSetsTheBoxesAndTheBuffer) {
  struct Case {
    const char* name;
    int32_t size;
    const char* program;
    const char* eeprom;
    bool eepromEnabled;
    const char* calibration;
    bool calibrationEnabled;
    bool disable;
  };
  const Case cases[] = {
      {"PIC16F84", 0x4280, "Program 0h - 7FFh", "EEPROM 4200h - 427Fh", true, "Calibration", false,
       true},
      {"PIC16F877", 0x4400, "Program 0h - 3FFFh", "EEPROM 4200h - 43FFh", true, "Calibration",
       false, true},
      {"PIC16C558", 0x8000, "Program 0h - FFFh", "EEPROM", false, "Calibration", false, false},
      {"PIC12C508", 0x2000, "Program 0h - 3FDh", "EEPROM", false, "Calibration 3FEh", true, false},
      {"PIC12CE519", 0x2000, "Program 0h - 7FDh", "EEPROM", false, "Calibration 7FEh", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    buffer.SetModified(false);
    Pick(c.name);
    EXPECT_EQ(buffer.DataSize(), c.size);
    EXPECT_TRUE(buffer.Modified());
    EXPECT_EQ(frame->ProgramCheck.Caption, c.program);
    EXPECT_EQ(frame->EEPROMCheck.Caption, c.eeprom);
    EXPECT_EQ(frame->EEPROMCheck.Enabled, c.eepromEnabled);
    EXPECT_EQ(frame->CalibrationCheck.Caption, c.calibration);
    EXPECT_EQ(frame->CalibrationCheck.Enabled, c.calibrationEnabled);
    EXPECT_EQ(frame->DisableProtectionBtn.Visible, c.disable);
    EXPECT_FALSE(frame->EraseEEPROMBtn.Visible);
  }
  EXPECT_EQ(p16f.ConfigCheck.Caption, "Config 400Eh");
  EXPECT_EQ(p16f.IDCheck.Caption, "ID 4000h - 4007h");
  EXPECT_EQ(p12c.ConfigCheck.Caption, "Config 1FFEh");
  // The ticks survive device changes.
  p16f.IDCheck.Checked = false;
  Pick("PIC16F83");
  EXPECT_FALSE(p16f.IDCheck.Checked);
  EXPECT_TRUE(p16f.ProgramCheck.Checked);
  // The panel dispatches every PIC row to its frame, named as the PIC frames are.
  framework::TProgrammerFrame panel(&buffer);
  panel.CreateWnd();
  panel.Dispatch(static_cast<uint16_t>(framework::IndexOfDeviceName("PIC12C509")));
  ASSERT_NE(dynamic_cast<devices::TPIC12CXXXFrame*>(panel.FrontFrame()), nullptr);
  EXPECT_EQ(panel.FrontFrame()->Name().rfind("PicBaseFrame_", 0), 0u);
  panel.Dispatch(static_cast<uint16_t>(framework::IndexOfDeviceName("PIC16C554")));
  EXPECT_NE(dynamic_cast<devices::TPIC16CXXXFrame*>(panel.FrontFrame()), nullptr);
  panel.Dispatch(static_cast<uint16_t>(framework::IndexOfDeviceName("PIC16F877")));
  EXPECT_NE(dynamic_cast<devices::TPIC16FXXXFrame*>(panel.FrontFrame()), nullptr);
}

TEST_F(PicTest, DisableProtectionErasesAProtectedPartOrTouchesNoPortOnCancel) {
  auto chip = Pick("PIC16F84");
  for (uint32_t w = 0; w < 1024; ++w) chip->SetWord(w, 0x0055);
  chip->SetEeprom(3, 0x12);
  chip->SetWord(0x2007, 0x000F);  // every CP bit 0
  ASSERT_TRUE(chip->Protected());
  // Protected: program memory and EEPROM read as zeros.
  Fill(0xA5);
  EXPECT_TRUE(frame->ReadDevice());
  EXPECT_EQ(BufferWord(0), 0);
  EXPECT_EQ(buffer.GetByte(0x4206), 0);
  EXPECT_EQ(BufferWord(0x400E), 0x000F);

  dialogs.answers = {platform::TModalResult::Cancel};
  const uint64_t accesses = bench->AccessCount();
  EXPECT_TRUE(frame->DisableProtection());
  EXPECT_EQ(bench->AccessCount(), accesses);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, "Warning");
  EXPECT_EQ(dialogs.messages[0].text,
            "All data within the program memory and the data memory will be erased!");
  EXPECT_EQ(dialogs.messages[0].buttons, platform::mbOK | platform::mbCancel);
  EXPECT_EQ(chip->Word(0), 0x0055);

  dialogs.answers = {platform::TModalResult::Ok};
  bench->ResetProbe();
  EXPECT_TRUE(frame->DisableProtection());
  EXPECT_FALSE(chip->Protected());
  EXPECT_EQ(chip->Word(0), 0x3FFF);
  EXPECT_EQ(chip->Word(0x2007), 0x3FFF);
  EXPECT_EQ(chip->Eeprom(3), 0xFF);
  std::vector<uint8_t> commands;
  for (const auto& f : PicFrames(bench->Probe())) commands.push_back(f.command);
  EXPECT_EQ(commands, (std::vector<uint8_t>{0, 6, 6, 6, 6, 6, 6, 6, 1, 7, 8, 1, 7}));
  EXPECT_FALSE(bench->Level(TLine::Power));
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(PicTest, AStopDuringProgramMemoryStillProgramsEepromConfigAndId) {
  auto chip = Pick("PIC16F84");
  RandomImage(11);
  int cells = 0;
  platform::SetProcessMessagesHandler([&] {
    if (++cells == 10) framework::UserBreak = true;
  });
  EXPECT_TRUE(frame->ProgramDevice());
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Programming: User Break  Device: PIC16F84 Range: 0 - 7FF");
  EXPECT_EQ(lines[1], "Programming: Success  Device: PIC16F84 Range: 4200 - 427F");
  EXPECT_EQ(chip->Word(9), BufferWord(18));
  EXPECT_EQ(chip->Word(10), 0x3FFF);  // after the stop
  EXPECT_EQ(chip->Eeprom(63), buffer.GetByte(0x4200 + 126));
  EXPECT_EQ(chip->Word(0x2007), 0x3FF1);
  EXPECT_EQ(chip->Word(0x2003), BufferWord(0x4006));
}

TEST_F(PicTest, AProgrammingWaitCutShortLeavesTheWordUnprogrammedAndIsRecorded) {
  // A bench calibrated at half the real speed: every wait is half as long as asked.
  hw::Ports().Delay = 250000;
  auto chip = Pick("PIC16F84");
  Fill(0xFF);
  PutWord(0, 0x0ABC);
  EXPECT_FALSE(frame->ProgramDevice());
  EXPECT_EQ(chip->Word(0), 0x3FFF);
  EXPECT_NE(Violations(*chip).find("before the erase/write time of 10000000 ns ended"),
            std::string::npos);
}

TEST_F(PicTest, OtpWordsGetThreeTimesTheirPulsesOnThe16C55x) {
  auto chip = Pick("PIC16C554");
  chip->SetPulsesNeeded(0, 1);
  chip->SetPulsesNeeded(1, 5);
  chip->SetPulsesNeeded(2, 0);  // never verifies
  for (uint32_t w = 3; w < 0x2008; ++w) chip->SetPulsesNeeded(w, 1);
  Fill(0xFF);
  PutWord(0, 0x2811);
  PutWord(2, 0x0123);
  PutWord(4, 0x0000);
  PutWord(6, 0x1555);
  PutWord(0x400E, 0x3FF0);
  EXPECT_FALSE(frame->ProgramDevice());  // word 2 never verifies
  EXPECT_EQ(chip->Pulses(0), 1 + 3);
  EXPECT_EQ(chip->Pulses(1), 5 + 15);
  EXPECT_EQ(chip->Pulses(2), 26);
  EXPECT_EQ(chip->Pulses(3), 4);
  EXPECT_EQ(chip->Word(3), 0x1555);
  // Unprogrammed words of the buffer take their pulses too, and stay 3FFF.
  EXPECT_EQ(chip->Pulses(4), 4);
  EXPECT_EQ(chip->Word(0x2007), 0x3FF0);
  EXPECT_EQ(chip->Pulses(0x2004), 0);  // reserved words are stepped over
  const auto lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Blank Checking: Success  Device: PIC16C554 Range: 0 - 3FF"),
            lines.end());
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.rfind("Verify Error [4] = 00", 0) == 0; }),
      1);
  EXPECT_EQ(lines.back(), "Programming:  1 Errors Found  Device: PIC16C554 Range: 0 - 7FFF");
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(PicTest, The16C55xIdAndConfigLoopFollowsTheBoxes) {
  auto chip = Pick("PIC16C556");
  Fill(0xFF);
  PutWord(0x4000, 0x0001);
  PutWord(0x400E, 0x3FF0);
  frame->IDCheck.Checked = false;
  frame->ProgramCheck.Checked = false;
  EXPECT_TRUE(frame->ProgramDevice());
  for (uint32_t w = 0; w < 1024; ++w) ASSERT_EQ(chip->Pulses(w), 0);
  EXPECT_EQ(chip->Pulses(0x2000), 0);
  EXPECT_EQ(chip->Word(0x2000), 0x3FFF);
  EXPECT_GT(chip->Pulses(0x2007), 0);
  EXPECT_EQ(chip->Word(0x2007), 0x3FF0);
  // Load Configuration, then the counter stepped through 0x2000..0x2007 (eight increments).
  const auto frames = PicFrames(bench->Probe());
  auto c =
      std::find_if(frames.rbegin(), frames.rend(), [](const auto& f) { return f.command == 0; });
  ASSERT_NE(c, frames.rend());
  EXPECT_EQ(std::count_if(frames.rbegin(), c, [](const auto& f) { return f.command == 6; }), 8);
}

TEST_F(PicTest, AFresh12C508IsNotBlankAndAsksBeforeProgramming) {
  auto chip = Pick("PIC12C508");
  const uint16_t calibration = chip->Word(0x1FF);
  ASSERT_NE(calibration, 0x0FFF);
  EXPECT_FALSE(frame->BlankCheckDevice());
  EXPECT_EQ(Lines().back(), "Blank Checking:  1 Errors Found  Device: PIC12C508 Range: 0 - 1FFF");

  Fill(0xFF);
  PutWord(0, 0x0A05);
  PutWord(0x1FFE, 0x0FEA);
  dialogs.answers = {platform::TModalResult::No};
  EXPECT_FALSE(frame->ProgramDevice());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Device is not blank!\rDo you want to continue?");
  EXPECT_EQ(dialogs.messages[0].buttons, platform::mbYes | platform::mbNo);
  EXPECT_EQ(chip->Word(0), 0x0FFF);

  // Yes, with the calibration box unticked: the factory's word stays.
  frame->CalibrationCheck.Checked = false;
  dialogs.answers = {platform::TModalResult::Yes};
  bench->ResetProbe();
  EXPECT_TRUE(frame->ProgramDevice());
  EXPECT_EQ(chip->Word(0), 0x0A05);
  EXPECT_EQ(chip->Word(0xFFF), 0x0FEA);
  EXPECT_EQ(chip->Word(0x1FF), calibration);
  EXPECT_EQ(chip->Pulses(0x1FF), 0);
  // The configuration word last, after a power cycle of its own.
  const auto frames = PicFrames(bench->Probe());
  const auto powerOffs = bench->Probe().EventsOf(TLine::Power);
  ASSERT_GE(powerOffs.size(), 6u);  // blank check, arrays, configuration: on and off each
  EXPECT_GT(frames.back().start, powerOffs[powerOffs.size() - 2].t);

  // A read with the box ticked brings the calibration into the buffer.
  frame->CalibrationCheck.Checked = true;
  Fill(0);
  EXPECT_TRUE(frame->ReadDevice());
  EXPECT_EQ(BufferWord(0x3FE), calibration);
  EXPECT_EQ(BufferWord(0), 0x0A05);
  EXPECT_EQ(BufferWord(0x1FFE), 0x0FEA);
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(PicTest, A12C509WordFailingNinePulsesIsReportedAndSkipped) {
  auto chip = Pick("PIC12C509");
  for (uint32_t w = 0; w < 0x1000; ++w) chip->SetPulsesNeeded(w, 1);
  chip->SetPulsesNeeded(7, 0);
  chip->SetPulsesNeeded(8, 2);
  frame->CalibrationCheck.Checked = false;
  Fill(0xFF);
  PutWord(14, 0x0000);
  PutWord(16, 0x0123);
  dialogs.answers = {platform::TModalResult::Yes};
  EXPECT_FALSE(frame->ProgramDevice());
  EXPECT_EQ(chip->Pulses(7), 9);
  EXPECT_EQ(chip->Pulses(8), 2 + 22);
  EXPECT_EQ(chip->Word(8), 0x0123);
  const auto lines = Lines();
  EXPECT_EQ(std::count_if(
                lines.begin(), lines.end(),
                [](const std::string& l) { return l.rfind("Verify Error [E] = 00 Read", 0) == 0; }),
            1);
  EXPECT_EQ(lines.back(), "Programming:  1 Errors Found  Device: PIC12C509 Range: 0 - 1FFF");
  // Verify reports differences but its result stays true.
  MessageForm().ClearMessagesClick();
  EXPECT_TRUE(frame->VerifyDevice());
  EXPECT_EQ(Lines().back(), "Verifying:  1 Errors Found  Device: PIC12C509 Range: 0 - 1FFF");
}

}  // namespace
