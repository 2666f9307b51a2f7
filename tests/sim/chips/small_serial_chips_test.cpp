// The virtual small serial parts, the X24C44/X24C00 and the W29C011 on their own pins:
// the state rules each model writes down, and the faults a master can commit that each
// part records (bits a programmer never sends, so the engine tests cannot show them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "sim/chips.h"
#include "sim/chips/port_pins.h"
#include "sim/chips/w29c011.h"
#include "sim/chips/x24c.h"

namespace {

using chips_test::TPortPins;
using sim::TLine;

constexpr uint64_t kMs = 1000000;

struct TRig {
  explicit TRig(const char* name) : chip(sim::MakeVirtualChip(name)) {
    bench.Plug(chip);
    pins.Power(true);
  }
  std::string Violations() const {
    std::string s;
    for (const auto& v : chip->Violations()) s += v.what + "\n";
    return s;
  }
  void Pulse(TLine clk) {
    pins.Set(clk, true);
    pins.Set(clk, false);
  }
  // Bits on the rising edges of Out5 with Out4 as data, lowest first or highest first.
  void Bits(uint32_t v, int n, bool lsbFirst) {
    for (int i = 0; i < n; ++i) {
      pins.Set(TLine::Out4, ((v >> (lsbFirst ? i : n - 1 - i)) & 1) != 0);
      Pulse(TLine::Out5);
    }
  }

  sim::TBench bench;
  std::shared_ptr<sim::TVirtualChip> chip;
  TPortPins pins{bench};
};

// SDE2506: command bits with Out3 high, then the programming phase held for `hold`.
void SdeProgram(TRig& r, uint8_t address, uint8_t data, bool erase, uint64_t hold) {
  r.pins.Set(TLine::Out5, false);
  r.pins.Set(TLine::Out3, true);
  r.Bits(data | address << 8 | 0x8000u, 16, true);
  r.pins.Set(TLine::Out4, erase);
  r.pins.Set(TLine::Out3, false);
  r.Pulse(TLine::Out5);
  r.pins.Set(TLine::Out5, true);
  r.bench.Advance(hold);
  r.pins.Set(TLine::Out5, false);
  r.pins.Set(TLine::Out3, true);
}

TEST(SmallSerialChips, Sde2506WritesOnlyClearBitsAndNeedsTheWholeProgrammingTime) {
  TRig r("SDE2506");
  r.chip->Memory()[5] = 0xF0;
  SdeProgram(r, 5, 0x3C, false, 20 * kMs);  // a write without the erase before it
  EXPECT_EQ(r.chip->Memory()[5], 0x30);
  SdeProgram(r, 5, 0x3C, true, 20 * kMs);
  EXPECT_EQ(r.chip->Memory()[5], 0xFF);
  EXPECT_EQ(r.Violations(), "");
  SdeProgram(r, 5, 0x00, false, 5 * kMs);  // cut short
  EXPECT_EQ(r.chip->Memory()[5], 0xFF);
  EXPECT_NE(r.Violations().find("programming phase"), std::string::npos);
}

TEST(SmallSerialChips, WritesNeedTheEnableAndWaitForTheCycle) {
  // TC89101P in bytes: select Out3 low, Out2 low, LSB first; M6M80011: Out2 and Out3 low.
  {
    TRig r("TC89101P");
    auto command = [&](uint8_t a, uint8_t instruction, int dataBits, uint32_t data) {
      r.pins.Set(TLine::Out2, false);
      r.pins.Set(TLine::Out5, true);
      r.pins.Set(TLine::Out3, false);
      r.pins.Set(TLine::Out5, false);
      r.Bits(a, 8, true);
      r.Bits(instruction, 8, true);
      r.Bits(data, dataBits, true);
      r.pins.Set(TLine::Out3, true);
    };
    command(3, 0x06, 8, 0x12);  // write while disabled
    EXPECT_EQ(r.chip->Memory()[3], 0xFF);
    EXPECT_NE(r.Violations().find("disabled"), std::string::npos);
    r.chip->ClearViolations();
    command(0, 0x09, 0, 0);
    command(3, 0x06, 8, 0x12);
    EXPECT_EQ(r.chip->Memory()[3], 0x12);
    command(4, 0x06, 8, 0x34);  // at once: the first write is still running
    EXPECT_NE(r.Violations().find("write cycle"), std::string::npos);
  }
  {
    TRig r("M6M80011");
    auto command = [&](uint8_t instruction, uint8_t a, int dataBits, uint32_t data) {
      r.pins.Set(TLine::Out5, true);
      r.pins.Set(TLine::Out2, false);
      r.pins.Set(TLine::Out3, false);
      r.pins.Set(TLine::Out5, false);
      r.Bits(instruction, 8, true);
      r.Bits(a, 8, true);
      r.Bits(data, dataBits, true);
      r.pins.Set(TLine::Out2, true);
      r.pins.Set(TLine::Out3, true);
    };
    command(0xC5, 0, 0, 0);
    command(0x25, 2, 16, 0xBEEF);
    EXPECT_EQ(r.chip->Memory()[4], 0xBE);
    EXPECT_EQ(r.chip->Memory()[5], 0xEF);
    r.bench.Advance(20 * kMs);
    command(0x05, 0, 0, 0);
    command(0x25, 2, 16, 0x0000);
    EXPECT_EQ(r.chip->Memory()[4], 0xBE);
    EXPECT_EQ(r.Violations(), "write while writing is disabled\n");
  }
}

TEST(SmallSerialChips, CxkOutputSettlesAMicrosecondAfterTheEdge) {
  TRig r("CXK1011");
  r.chip->Memory()[1] = 0x00;
  r.pins.Set(TLine::Out3, false);
  r.pins.Set(TLine::Out5, false);
  r.Bits(0x01, 8, false);
  r.Bits(0xA, 4, false);
  // The four leading bits 0101: the first is out after its edge; right after the edge
  // of the second (a 1) the first is still there.
  r.Pulse(TLine::Out5);
  EXPECT_FALSE(r.pins.Get(TLine::In3));
  r.pins.SetWait(0);
  r.bench.SetAccessCost(100);
  r.pins.Set(TLine::Out5, true);
  EXPECT_FALSE(r.pins.Get(TLine::In3));
  r.bench.Advance(1000);
  EXPECT_TRUE(r.pins.Get(TLine::In3));
}

// X24C44 instructions: CE (Out3) high, SK (Out5) rising edges, bits lowest first.
void X24Instruction(TRig& r, uint8_t instruction, int dataBits = 0, uint32_t data = 0) {
  r.pins.Set(TLine::Out5, true);
  r.pins.Set(TLine::Out3, true);
  r.pins.Set(TLine::Out5, false);
  r.Bits(instruction, 8, true);
  r.Bits(data, dataBits, true);
  r.pins.Set(TLine::Out3, false);
}
uint16_t X24Read(TRig& r, uint8_t word) {
  r.pins.Set(TLine::Out5, true);
  r.pins.Set(TLine::Out3, true);
  r.pins.Set(TLine::Out5, false);
  r.Bits(static_cast<uint32_t>(word << 1 | 0x61), 8, true);
  uint32_t v = r.pins.Get(TLine::In3) ? 1 : 0;
  for (int i = 1; i < 16; ++i) {
    r.Pulse(TLine::Out5);
    if (r.pins.Get(TLine::In3)) v |= 1u << i;
  }
  r.pins.Set(TLine::Out3, false);
  return static_cast<uint16_t>(v);
}

TEST(SmallSerialChips, X24c44KeepsTheRamInFrontOfTheCells) {
  TRig r("X24C44");
  auto* chip = static_cast<sim::TX24c44Chip*>(r.chip.get());
  r.chip->Memory()[6] = 0x12;
  r.chip->Memory()[7] = 0x34;
  r.pins.Power(false);
  r.pins.Power(true);
  EXPECT_EQ(X24Read(r, 3), 0x1234);              // recalled at power-up
  X24Instruction(r, 3 << 1 | 0xC1, 16, 0xABCD);  // WRITE without WREN
  EXPECT_EQ(X24Read(r, 3), 0x1234);
  X24Instruction(r, 0x21);  // WREN
  X24Instruction(r, 3 << 1 | 0xC1, 16, 0xABCD);
  EXPECT_EQ(X24Read(r, 3), 0xABCD);  // reads come from the RAM
  X24Instruction(r, 0x81);           // STORE without a RECALL since power-up
  EXPECT_EQ(r.chip->Memory()[6], 0x12);
  X24Instruction(r, 0xA1);  // RECALL: the RAM is the cells again
  EXPECT_EQ(X24Read(r, 3), 0x1234);
  X24Instruction(r, 3 << 1 | 0xC1, 16, 0x5AA5);
  X24Instruction(r, 0x81);
  EXPECT_EQ(r.chip->Memory()[6], 0x5A);
  EXPECT_EQ(r.chip->Memory()[7], 0xA5);
  X24Instruction(r, 0xA1);  // during the store cycle
  r.bench.Advance(10 * kMs);
  X24Instruction(r, 0x21);
  X24Instruction(r, 3 << 1 | 0xC1, 16, 0x0000);
  r.pins.Power(false);  // the RAM is lost, the cells stay
  r.pins.Power(true);
  EXPECT_EQ(chip->Ram()[6], 0x5A);
  EXPECT_EQ(r.Violations(),
            "write while the write enable latch is reset\n"
            "store without a recall since power-up\n"
            "instruction during the store cycle\n");
}

// The W29C011 board: 24 bits shifted in (Out1 low, Out2 high, Out7 low = 1, Out4
// rising), chip enable Out3 high, write enable Out5 low.
void FlashSet(TRig& r, uint32_t address, uint8_t data) {
  r.pins.Set(TLine::Out1, false);
  r.pins.Set(TLine::Out2, true);
  const uint32_t v = (address & 0xFFFF) << 8 | data;
  for (int i = 23; i >= 0; --i) {
    r.pins.Set(TLine::Out7, ((v >> i) & 1) == 0);
    r.pins.Set(TLine::Out4, false);
    r.pins.Set(TLine::Out4, true);
  }
  r.pins.Set(TLine::Out6, (address & 0x10000) == 0);
}
void FlashWrite(TRig& r, uint32_t address, uint8_t data) {
  r.pins.Set(TLine::Out3, false);
  r.pins.Set(TLine::Out5, true);
  FlashSet(r, address, data);
  r.pins.Set(TLine::Out5, false);
  r.pins.Set(TLine::Out3, true);
  r.pins.Set(TLine::Out3, false);
  r.pins.Set(TLine::Out5, true);
}
uint8_t FlashRead(TRig& r, uint32_t address) {
  r.pins.Set(TLine::Out3, false);
  FlashSet(r, address, 0);
  r.pins.Set(TLine::Out3, true);
  r.pins.Set(TLine::Out1, false);
  r.pins.Set(TLine::Out2, false);
  r.pins.Set(TLine::Out4, false);
  r.pins.Set(TLine::Out4, true);  // load
  r.pins.Set(TLine::Out3, false);
  r.pins.Set(TLine::Out1, true);
  uint8_t v = 0;
  for (int i = 0; i < 8; ++i) {
    if (!r.pins.Get(TLine::In2)) v = static_cast<uint8_t>(v | 1u << i);
    r.pins.Set(TLine::Out4, false);
    r.pins.Set(TLine::Out4, true);
  }
  return v;
}

TEST(SmallSerialChips, W29c011ProtectionPageProgrammingAndToggleStatus) {
  TRig r("W29C011");
  r.pins.SetWait(0);  // a byte within the 200 us a page load waits for the next
  auto* flash = static_cast<sim::TW29c011Chip*>(r.chip.get());
  ASSERT_TRUE(flash->Protected());
  FlashWrite(r, 0x100, 0x11);  // refused by the protection
  r.bench.Advance(11 * kMs);
  EXPECT_EQ(FlashRead(r, 0x100), 0xFF);
  EXPECT_NE(r.Violations().find("protected"), std::string::npos);
  r.chip->ClearViolations();

  // AA 55 A0, then a page load under protection: the bytes not loaded become FF.
  r.chip->Memory()[0x105] = 0x00;
  FlashWrite(r, 0x5555, 0xAA);
  FlashWrite(r, 0x2AAA, 0x55);
  FlashWrite(r, 0x5555, 0xA0);
  FlashWrite(r, 0x100, 0x11);
  FlashWrite(r, 0x17F, 0x7F);
  // Programming starts 200 us after the last byte: the reads toggle bit 6 and show bit 7
  // of the last byte inverted.
  r.bench.Advance(300000);
  const uint8_t s1 = FlashRead(r, 0x100), s2 = FlashRead(r, 0x100);
  EXPECT_EQ(s1 & 0x80, 0x80);
  EXPECT_NE(s1 & 0x40, s2 & 0x40);
  FlashWrite(r, 0x180, 0x22);  // while busy: lost
  r.bench.Advance(11 * kMs);
  EXPECT_EQ(FlashRead(r, 0x100), 0x11);
  EXPECT_EQ(FlashRead(r, 0x17F), 0x7F);
  EXPECT_EQ(FlashRead(r, 0x105), 0xFF);
  EXPECT_EQ(FlashRead(r, 0x180), 0xFF);
  EXPECT_NE(r.Violations().find("during the programming cycle"), std::string::npos);
  EXPECT_TRUE(flash->Protected());

  // Power removed while a page is still to be programmed.
  r.chip->ClearViolations();
  FlashWrite(r, 0x5555, 0xAA);
  FlashWrite(r, 0x2AAA, 0x55);
  FlashWrite(r, 0x5555, 0xA0);
  FlashWrite(r, 0x200, 0x33);
  r.pins.Power(false);
  EXPECT_EQ(r.Violations(), "power removed during the write cycle\n");
  EXPECT_TRUE(flash->Protected());  // the setting survives power-off
}

}  // namespace
