// The virtual PICs on their pins, driven bit by bit through the bench's registers as the
// programming documents draw the waveforms (not through the program's engine).
#include "sim/chips/pic.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/bench.h"
#include "sim/chips.h"
#include "sim/chips/port_pins.h"

namespace {

using chips_test::Describe;
using chips_test::TPortPins;
using sim::TLine;
using sim::TVirtualPic;

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000 * kUs;

// MCLR/Vpp = Out3, clock = Out5, data = Out4 (read back on In2).
struct TPicBench {
  explicit TPicBench(const char* name, bool enter = true) {
    chip = std::static_pointer_cast<TVirtualPic>(sim::MakeVirtualChip(name));
    bench.Plug(chip);
    pins.Set(TLine::Out3, false);
    pins.Set(TLine::Out4, false);
    pins.Set(TLine::Out5, false);
    pins.Power(true);
    if (enter) Enter();
  }
  void Enter() {
    pins.Set(TLine::Out3, false);
    pins.Set(TLine::Out4, false);
    pins.Set(TLine::Out5, false);
    pins.Set(TLine::Out3, true);
  }
  bool Clock(bool data) {
    pins.Set(TLine::Out4, data);
    pins.Set(TLine::Out5, true);
    const bool in = pins.Get(TLine::In2);
    pins.Set(TLine::Out5, false);
    return in;
  }
  void Command(uint8_t code) {
    for (int i = 0; i < 6; ++i) Clock((code >> i) & 1);
  }
  void Load(uint8_t code, uint16_t data) {
    Command(code);
    const uint32_t frame = static_cast<uint32_t>(data) << 1;
    for (int i = 0; i < 16; ++i) Clock((frame >> i) & 1);
  }
  uint16_t Read(uint8_t code = 0x04) {
    Command(code);
    uint32_t v = 0;
    for (int i = 0; i < 16; ++i) v |= static_cast<uint32_t>(Clock(true)) << i;
    return static_cast<uint16_t>((v >> 1) & chip->CoreMask());
  }
  sim::TBench bench;
  TPortPins pins{bench};
  std::shared_ptr<TVirtualPic> chip;
};

TEST(VirtualPic, EveryPartHasItsImageAndLeavesTheFactoryAsItsProgrammingDocumentsSay) {
  struct Row {
    const char* name;
    size_t image;
    bool calibration;
  };
  for (const Row& r : {Row{"PIC12C508", 0x2000, true}, Row{"pic12ce519", 0x2000, true},
                       Row{"PIC16C558", 0x4010, false}, Row{"PIC16F84", 0x4280, false},
                       Row{"PIC16F877", 0x4400, false}}) {
    SCOPED_TRACE(r.name);
    auto chip = std::dynamic_pointer_cast<TVirtualPic>(sim::MakeVirtualChip(r.name));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->Size(), r.image);
    EXPECT_EQ(chip->Word(0), chip->CoreMask());
    EXPECT_EQ(chip->Word(chip->ConfigWord()), chip->CoreMask());
    EXPECT_EQ(chip->Word(chip->CalibrationWord()) != chip->CoreMask(), r.calibration);
    EXPECT_EQ(chip->Word(chip->CalibrationWord()) >> 8 == 0xC, r.calibration);  // MOVLW k
  }
  auto f84 = std::dynamic_pointer_cast<TVirtualPic>(sim::MakeVirtualChip("PIC16F84"));
  EXPECT_EQ(f84->Memory()[0x4200], 0xFF);  // EEPROM byte 0, high byte 0
  EXPECT_EQ(f84->Memory()[0x4201], 0x00);
}

TEST(VirtualPic, LoadBeginProgrammingAndReadOnTheFlashPart) {
  TPicBench t("PIC16F84");
  t.Load(0x02, 0x2ABC);
  t.Command(0x08);
  t.bench.Advance(10 * kMs);
  EXPECT_EQ(t.Read(), 0x2ABC);
  t.Command(0x06);
  t.Load(0x03, 0x5A);  // data memory, at the same counter (1)
  t.Command(0x08);
  t.bench.Advance(10 * kMs);
  EXPECT_EQ(t.Read(0x05), 0x5A);
  EXPECT_EQ(t.chip->Word(0), 0x2ABC);
  EXPECT_EQ(t.chip->Eeprom(1), 0x5A);
  // Load Configuration jumps to 0x2000; seven increments reach the configuration word.
  t.Load(0x00, 0x3FFF);
  EXPECT_EQ(t.chip->AddressCounter(), 0x2000);
  for (int i = 0; i < 7; ++i) t.Command(0x06);
  t.Load(0x02, 0x3FF5);
  t.Command(0x08);
  t.bench.Advance(10 * kMs);
  EXPECT_EQ(t.Read(), 0x3FF5);
  // A new entry starts from word 0 again.
  t.Enter();
  EXPECT_EQ(t.chip->AddressCounter(), 0);
  EXPECT_EQ(t.Read(), 0x2ABC);
  EXPECT_EQ(Describe(t.chip->Violations()), "");
}

TEST(VirtualPic, ViolationsAreRecordedAndACutShortWriteLeavesTheWordErased) {
  TPicBench t("PIC16F84");
  t.chip->SetWord(0, 0x0123);
  t.Load(0x02, 0x0456);
  t.Command(0x08);
  t.bench.Advance(2 * kMs);
  EXPECT_EQ(t.Read(), 0x3FFF);  // erased, not written
  EXPECT_NE(Describe(t.chip->Violations()).find("before the erase/write time"), std::string::npos);

  // Vpp raised with the clock high: no program mode, and clocks are violations.
  TPicBench u("PIC16F84", false);
  u.pins.Set(TLine::Out5, true);
  u.pins.Set(TLine::Out3, true);
  EXPECT_FALSE(u.chip->InProgramMode());
  u.pins.Set(TLine::Out5, false);
  u.Command(0x04);
  const std::string v = Describe(u.chip->Violations());
  EXPECT_NE(v.find("Vpp raised with clock or data high"), std::string::npos);
  EXPECT_NE(v.find("clock while not in program/verify mode"), std::string::npos);

  // A clock phase shorter than the part's minimum.
  TPicBench w("PIC16F84");
  w.pins.SetWait(50);
  w.bench.SetAccessCost(20);
  w.Command(0x06);
  EXPECT_NE(Describe(w.chip->Violations()).find("clock high for"), std::string::npos);
}

TEST(VirtualPic, The12BitCoreStartsAtTheConfigurationWordAndWrapsToWordZero) {
  TPicBench t("PIC12C508");
  t.chip->SetWord(0xFFF, 0x0AB);
  t.chip->SetWord(0, 0x123);
  EXPECT_EQ(t.chip->AddressCounter(), 0xFFF);
  EXPECT_EQ(t.Read(), 0x0AB);
  t.Command(0x06);
  EXPECT_EQ(t.chip->AddressCounter(), 0);
  EXPECT_EQ(t.Read(), 0x123);
}

TEST(VirtualPic, EpromBitsOnlyClearAfterTheWordsPulsesOfFullWidth) {
  TPicBench t("PIC16C554");
  t.chip->SetPulsesNeeded(0, 2);
  // The pulse lasts from the end of Begin Programming to the end of End Programming.
  auto pulse = [&](uint16_t data, uint64_t width) {
    t.Load(0x02, data);
    t.Command(0x08);
    t.bench.Advance(width);
    t.pins.SetWait(1000);
    t.Command(0x0E);
    t.pins.SetWait(5000);
  };
  pulse(0x0F0F, 120 * kUs);
  EXPECT_EQ(t.Read(), 0x3FFF);  // needs a second pulse
  pulse(0x0F0F, 10 * kUs);      // too short: does not count
  EXPECT_EQ(t.chip->Pulses(0), 1);
  EXPECT_NE(Describe(t.chip->Violations()).find("programming pulse of"), std::string::npos);
  pulse(0x0F0F, 120 * kUs);
  EXPECT_EQ(t.Read(), 0x0F0F);
  pulse(0x3FFF, 120 * kUs);  // no bit goes back to 1
  pulse(0x00FF, 120 * kUs);
  EXPECT_EQ(t.Read(), 0x000F);
  EXPECT_EQ(t.chip->Pulses(0), 4);
}

}  // namespace
