// The W29C011 through the shift-register board on the bench: the 24 bits and top address
// lines of a byte, the protection sequence once per program run, the wait for each page,
// the read-back register, and a whole part programmed, verified and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/small_serial_fixture.h"
#include "hw/ports.h"
#include "sim/chips/w29c011.h"

namespace {

using devices_test::kMs;
using devices_test::RandomImage;
using devices_test::Violations;
using sim::TLine;

struct TWrite {
  uint32_t address;  // A15..A0 from the register and A16 from Out6
  uint8_t data;
  uint64_t t;  // when the chip enable was released (the byte taken)
};

// The writes the probe saw: the value shifted into the 24-bit register (Out4 rising with
// Out1 low and Out2 high, Out7 low for a 1) when chip enable (Out3) falls with write
// enable (Out5) low.
std::vector<TWrite> Writes(const sim::TProbe& probe, std::vector<uint32_t>* shifted = nullptr) {
  std::vector<TWrite> out;
  uint32_t levels = probe.StartLevels();
  auto high = [&](TLine l) { return (levels & sim::Bit(l)) != 0; };
  uint32_t sr = 0;
  int bits = 0;
  for (const auto& e : probe.Events()) {
    const bool before = high(e.line);
    if (e.level)
      levels |= sim::Bit(e.line);
    else
      levels &= ~sim::Bit(e.line);
    if (e.line == TLine::Out4 && !before && e.level && !high(TLine::Out1) && high(TLine::Out2)) {
      sr = (sr << 1 | (high(TLine::Out7) ? 0u : 1u)) & 0xFFFFFF;
      if (++bits == 24 && shifted) shifted->push_back(sr);
    }
    if (e.line == TLine::Out1 || e.line == TLine::Out2) bits = 0;
    if (e.line == TLine::Out3 && before && !e.level && !high(TLine::Out5))
      out.push_back(
          {(sr >> 8) | (high(TLine::Out6) ? 0u : 0x10000u), static_cast<uint8_t>(sr), e.t});
  }
  return out;
}

class Flash32 : public devices_test::SmallSerialTest {
 protected:
  std::shared_ptr<sim::TW29c011Chip> PickFlash() {
    return std::static_pointer_cast<sim::TW29c011Chip>(Pick("W29C011"));
  }
};

TEST_F(Flash32, AByteShiftsOutAddressAndDataThenTheTopAddressLines) {
  auto chip = PickFlash();
  chip->SetProtected(false);
  PowerAndProbe();
  uint16_t data = 0x5A;
  EXPECT_TRUE(Cell('W', data, 0x1ABCD));
  std::vector<uint32_t> shifted;
  const auto writes = Writes(bench->Probe(), &shifted);
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_EQ(shifted[0], 0xABCD5Au);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 0x1ABCDu);
  // After the last shift: Out8 high, Out7 high, Out6 low, in that order.
  const auto& ev = bench->Probe().Events();
  std::vector<std::pair<TLine, bool>> after;
  const uint64_t lastShift = bench->Probe().EventsOf(TLine::Out4).back().t;
  for (const auto& e : ev)
    if (e.t > lastShift &&
        (e.line == TLine::Out6 || e.line == TLine::Out7 || e.line == TLine::Out8))
      after.push_back({e.line, e.level});
  EXPECT_EQ(after, (std::vector<std::pair<TLine, bool>>{{TLine::Out6, false}}));  // 8, 7 stay
  EXPECT_TRUE(bench->Level(TLine::Out8));
  EXPECT_TRUE(bench->Level(TLine::Out7));
  // The port layer's shadow follows the lines.
  EXPECT_EQ(hw::Ports().DataShadow.load(), hw::Io().In(hw::Ports().LptBase));

  // The page is programmed after the byte-load time-out; then the byte reads back.
  bench->Advance(11 * kMs);
  data = 0;
  EXPECT_TRUE(Cell('R', data, 0x1ABCD));
  EXPECT_EQ(data, 0x5A);
  EXPECT_EQ(chip->Memory()[0x1ABCD], 0x5A);
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(Flash32, ProgramDisablesProtectionOnceAndWaitsForEachPage) {
  auto chip = PickFlash();
  const auto image = RandomImage(0x100, 9);
  Fill(image);
  Range("0", "ff");
  bench->ResetProbe();
  EXPECT_TRUE(frame->ProgramRange());
  const auto writes = Writes(bench->Probe());
  ASSERT_EQ(writes.size(), 6u + 0x100u);
  const std::pair<uint32_t, uint8_t> sequence[] = {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x80},
                                                   {0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x20}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(writes[i].address, sequence[i].first) << i;
    EXPECT_EQ(writes[i].data, sequence[i].second) << i;
  }
  for (uint32_t a = 0; a < 0x100; ++a) {
    EXPECT_EQ(writes[6 + a].address, a);
    EXPECT_EQ(writes[6 + a].data, image[a]);
  }
  // The write time after the sequence, and the time-out plus the write time after each
  // page's last byte; no wait inside a page.
  EXPECT_GE(writes[6].t - writes[5].t, 10 * kMs);
  EXPECT_GE(writes[6 + 0x80].t - writes[6 + 0x7F].t, 10 * kMs + 200000);
  EXPECT_LT(writes[6 + 0x7F].t - writes[6 + 0x7E].t, 200000u);
  const auto power = bench->Probe().EventsOf(TLine::Power);
  EXPECT_GE(power.back().t - writes.back().t, 10 * kMs + 200000);

  EXPECT_EQ(std::vector<uint8_t>(chip->Memory().begin(), chip->Memory().begin() + 0x100), image);
  EXPECT_EQ(chip->Memory()[0x100], 0xFF);
  EXPECT_FALSE(chip->Protected());
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(Flash32, BytesLoadedIntoTheNextPageWithoutWaitingAreCaught) {
  // Why the program loop waits at a page's end: the part takes one page per load.
  auto chip = PickFlash();
  chip->SetProtected(false);
  PowerAndProbe();
  for (uint32_t a = 0x7E; a < 0x82; ++a) {
    uint16_t data = static_cast<uint16_t>(a);
    Cell('W', data, a);
  }
  EXPECT_NE(Violations(*chip), "");
}

TEST_F(Flash32, ReadTakesTheFirstBitInAsBitZero) {
  auto chip = PickFlash();
  chip->Memory()[0x00123] = 0x01;
  chip->Memory()[0x10123] = 0x80;
  PowerAndProbe();
  uint16_t data = 0;
  EXPECT_TRUE(Cell('R', data, 0x00123));
  EXPECT_EQ(data, 0x01);
  EXPECT_TRUE(Cell('R', data, 0x10123));
  EXPECT_EQ(data, 0x80);
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(Flash32, WholePartProgramsVerifiesAndReadsBack) {
  bench->Probe().Enable(false);
  auto chip = PickFlash();
  EXPECT_TRUE(frame->BlankCheck());
  const auto image = RandomImage(sim::TW29c011Chip::kSize, 1);
  Fill(image);
  EXPECT_TRUE(frame->ProgramRange());
  EXPECT_EQ(chip->Memory(), image);
  EXPECT_TRUE(frame->VerifyRange());
  const auto other = RandomImage(sim::TW29c011Chip::kSize, 2);
  std::string reason;
  ASSERT_TRUE(chip->SetImage(other, reason)) << reason;
  EXPECT_TRUE(frame->ReadRange());
  EXPECT_EQ(BufferBytes(other.size()), other);
  EXPECT_FALSE(frame->EraseBtn.Visible);
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(Flash32, AnEmptySocketReadsZerosAndBlankCheckAndVerifyTellIt) {
  Pick("W29C011", false);
  Range("0", "ff");
  EXPECT_TRUE(frame->ReadRange());
  EXPECT_EQ(BufferBytes(0x100), std::vector<uint8_t>(0x100, 0x00));
  Fill(RandomImage(0x100, 4));
  EXPECT_TRUE(frame->ProgramRange());
  EXPECT_FALSE(frame->VerifyRange());
  EXPECT_FALSE(frame->BlankCheck());
}

}  // namespace
