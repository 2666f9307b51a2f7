// The small clocked-serial families, the X24C44/X24C30, the X24C00 and the W29C011 end to
// end on the bench: every catalogue row through its frame, the adapter and the virtual
// part, and the bit frames and waits the probe saw for the cases worth pinning down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "devices/small_serial_fixture.h"
#include "hw/ports.h"
#include "platform/app_hooks.h"

namespace {

using devices_test::BitFrames;
using devices_test::kMs;
using devices_test::LineIs;
using devices_test::RandomImage;
using devices_test::Violations;
using framework::DeviceInfo;
using sim::TLine;

class SmallSerial : public devices_test::SmallSerialTest {};

// The W29C011 has its own whole-part test (flash32_test.cpp): millions of line changes.
bool OfTheseFamilies(const std::string& code) {
  for (const char* prefix : {"sdes", "ford", "cxso", "tcto", "m6m8", "xxio", "i2cs"})
    if (code.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST_F(SmallSerial, EveryRowProgramsVerifiesReadsBackAndErases) {
  bench->Probe().Enable(false);
  int rows = 0;
  for (int i = 0; i < framework::kDeviceCount; ++i) {
    const framework::TE2Info& row = DeviceInfo(i);
    if (!OfTheseFamilies(row.Code)) continue;
    ++rows;
    SCOPED_TRACE(row.Name);
    auto chip = Pick(row.Name);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(frame->BlankCheck());

    const auto image = RandomImage(row.Size, static_cast<unsigned>(i));
    Fill(image);
    EXPECT_TRUE(frame->ProgramRange());
    EXPECT_EQ(chip->Memory(), image);
    EXPECT_TRUE(frame->VerifyRange());
    EXPECT_EQ(LastLine(), base::Format("Verifying: Success  Device: %s Range: 0 - %2.2x", row.Name,
                                       row.Size - 1));

    const auto other = RandomImage(row.Size, static_cast<unsigned>(i) + 1000);
    std::string reason;
    ASSERT_TRUE(chip->SetImage(other, reason)) << reason;
    EXPECT_TRUE(frame->ReadRange());
    EXPECT_EQ(BufferBytes(row.Size), other);

    const bool eraseAll = (row.Flags & framework::kFlagEraseAll) != 0;
    EXPECT_EQ(frame->EraseBtn.Visible, eraseAll);
    if (eraseAll) {
      EXPECT_FALSE(frame->BlankCheck());
      EXPECT_TRUE(frame->EraseAll());
      EXPECT_TRUE(frame->BlankCheck());
    }
    EXPECT_EQ(Violations(*chip), "");
  }
  EXPECT_GT(rows, 0);
}

// ------------------------------------------------------------------ SDE2506

TEST_F(SmallSerial, Sde2506WritesInTwoPassesAndReadsLeastSignificantFirst) {
  auto chip = Pick("SDE2506");
  chip->Memory()[0x12] = 0x00;  // only an erase can bring the bits back
  PowerAndProbe();
  uint16_t data = 0x5A;
  EXPECT_TRUE(Cell('W', data, 0x12));
  EXPECT_EQ(chip->Memory()[0x12], 0x5A);
  const auto& probe = bench->Probe();
  auto frames = BitFrames(probe, LineIs(TLine::Out3, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 2u);
  const std::vector<bool> expected{0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  EXPECT_EQ(frames[0].bits, expected);
  EXPECT_EQ(frames[1].bits, expected);
  // Two programming phases of the write time, the first with the data line high (erase),
  // the second with it low (write).
  auto phases = BitFrames(probe, LineIs(TLine::Out3, false), TLine::Out5, TLine::Out4);
  ASSERT_EQ(phases.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(phases[i].bits.size(), 2u);  // the start pulse, then the programming phase
    EXPECT_EQ(phases[i].bits[1], i == 0);
    EXPECT_GE(phases[i].end - phases[i].edges[1], DeviceInfo(index).WriteTime * 1000);
  }

  chip->Memory()[0x7F] = 0xC3;
  bench->ResetProbe();
  EXPECT_TRUE(Cell('R', data, 0x7F));
  EXPECT_EQ(data, 0xC3);
  frames = BitFrames(probe, LineIs(TLine::Out3, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bits, (std::vector<bool>{1, 1, 1, 1, 1, 1, 1, 0}));
  // Lines back at their idle levels: select high, clock low, data released.
  EXPECT_TRUE(bench->Level(TLine::Out3));
  EXPECT_FALSE(bench->Level(TLine::Out5));
  EXPECT_TRUE(bench->Level(TLine::Out4));
  EXPECT_GE(probe.MinStableTime(TLine::Out5), DeviceInfo(index).ClockTime * 1000);
  EXPECT_EQ(Violations(*chip), "");
}

// The time from the last rising clock edge of each frame to the first of the next (the
// last frame: to the power going off), for the waits after a command.
std::vector<uint64_t> GapsAfter(const std::vector<devices_test::TBitFrame>& frames,
                                const sim::TProbe& probe) {
  std::vector<uint64_t> gaps;
  const auto power = probe.EventsOf(TLine::Power);
  const uint64_t off = power.empty() ? UINT64_MAX : power.back().t;
  for (size_t i = 0; i < frames.size(); ++i)
    gaps.push_back((i + 1 < frames.size() ? frames[i + 1].edges.front() : off) -
                   frames[i].edges.back());
  return gaps;
}

// ------------------------------------------------------------------ 77005/77007

TEST_F(SmallSerial, F77007ErasesEnablesAndWritesEveryWordWithThreeWriteTimes) {
  auto chip = Pick("77007 not tested");
  Fill({0x12, 0x34, 0xAB, 0xCD});
  Range("0", "3");
  bench->ResetProbe();
  EXPECT_TRUE(frame->ProgramRange());
  const auto frames =
      BitFrames(bench->Probe(), LineIs(TLine::Out3, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 6u);
  const uint32_t second[] = {0x40, 0x70, 0x00, 0x40, 0x70, 0x01};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].Msb(0, 8), 0x01u);
    EXPECT_EQ(frames[i].Msb(8, 8), second[i]);
    EXPECT_EQ(frames[i].bits.size(), i % 3 == 2 ? 32u : 16u);
  }
  EXPECT_EQ(frames[2].Msb(16, 16), 0x1234u);
  EXPECT_EQ(frames[5].Msb(16, 16), 0xABCDu);
  for (uint64_t gap : GapsAfter(frames, bench->Probe())) EXPECT_GE(gap, 50 * kMs);
  EXPECT_EQ(chip->Memory()[3], 0xCD);

  hw::PowerOn();
  bench->ResetProbe();
  uint16_t data = 0;
  EXPECT_TRUE(Cell('R', data, 1));
  EXPECT_EQ(data, 0xABCD);
  const auto read = BitFrames(bench->Probe(), LineIs(TLine::Out3, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Msb(8, 8), 0xC1u);
  EXPECT_EQ(read[0].bits.size(), 32u);
  EXPECT_EQ(Violations(*chip), "");
}

// ------------------------------------------------------------------ CXK101x

TEST_F(SmallSerial, Cxk1013FramesAReadAndAWrite) {
  auto chip = Pick("CXK1013");
  chip->Memory()[0xA5] = 0x3C;
  PowerAndProbe();
  uint16_t data = 0;
  EXPECT_TRUE(Cell('R', data, 0xA5));
  EXPECT_EQ(data, 0x3C);  // the last 8 of the 12 bits
  auto frames = BitFrames(bench->Probe(), LineIs(TLine::Out3, false), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Msb(0, 8), 0xA5u);
  EXPECT_EQ(frames[0].Msb(8, 4), 0xAu);
  EXPECT_EQ(frames[0].bits.size(), 24u);

  bench->ResetProbe();
  data = 0x5A;
  EXPECT_TRUE(Cell('W', data, 0x10));
  frames = BitFrames(bench->Probe(), LineIs(TLine::Out3, false), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Msb(0, 8), 0x10u);
  EXPECT_EQ(frames[0].Msb(8, 4), 0x2u);
  EXPECT_EQ(frames[0].Msb(12, 12), 0x05Au);
  // The write time passes with the part still selected.
  EXPECT_GE(frames[0].end - frames[0].edges.back(), 100 * kMs);
  EXPECT_EQ(chip->Memory()[0x10], 0x5A);
  EXPECT_EQ(Violations(*chip), "");
}

// ------------------------------------------------------------------ TC891xx

TEST_F(SmallSerial, Tc89ReadsWordsWithTheOrganisationLineHigh) {
  auto chip = Pick("TC89102P x16");
  chip->Memory()[0x20] = 0x81;
  chip->Memory()[0x21] = 0x42;
  PowerAndProbe();
  uint16_t data = 0;
  EXPECT_TRUE(Cell('R', data, 0x10));
  EXPECT_EQ(data, 0x8142);
  const auto frames =
      BitFrames(bench->Probe(), LineIs(TLine::Out3, false), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bits.size(), 16u + 16u + 1u);  // and the clock raised before idle
  EXPECT_EQ(std::vector<bool>(frames[0].bits.begin(), frames[0].bits.begin() + 16),
            (std::vector<bool>{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(bench->Probe().LevelAt(TLine::Out2, frames[0].edges.front()));
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(SmallSerial, Tc89EraseAllEnablesThenErasesWithTheWriteTimeAfterEach) {
  auto chip = Pick("TC89101P");
  std::string reason;
  ASSERT_TRUE(chip->SetImage(RandomImage(128, 7), reason));
  bench->ResetProbe();
  EXPECT_TRUE(frame->EraseAll());
  const auto frames =
      BitFrames(bench->Probe(), LineIs(TLine::Out3, false), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].Lsb(0, 16), 0x0900u);
  EXPECT_EQ(frames[1].Lsb(0, 16), 0x0C00u);
  for (uint64_t gap : GapsAfter(frames, bench->Probe())) EXPECT_GE(gap, 20 * kMs);
  EXPECT_FALSE(bench->Probe().LevelAt(TLine::Out2, frames[0].edges.front()));  // bytes
  EXPECT_EQ(chip->Memory(), std::vector<uint8_t>(128, 0xFF));
  EXPECT_EQ(Violations(*chip), "");
}

// ------------------------------------------------------------------ M6M800xx

TEST_F(SmallSerial, M6m800ReadsAWordLeastSignificantBitFirst) {
  auto chip = Pick("M6M80041");
  chip->Memory()[0x1FE] = 0x12;
  chip->Memory()[0x1FF] = 0xEF;
  PowerAndProbe();
  uint16_t data = 0;
  EXPECT_TRUE(Cell('R', data, 0xFF));
  EXPECT_EQ(data, 0x12EF);
  const auto frames = BitFrames(
      bench->Probe(),
      [](uint32_t l) { return !(l & sim::Bit(TLine::Out2)) && !(l & sim::Bit(TLine::Out3)); },
      TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Lsb(0, 8), 0x15u);
  EXPECT_EQ(frames[0].Lsb(8, 8), 0xFFu);
  EXPECT_EQ(frames[0].bits.size(), 16u + 16u + 1u);  // and the clock raised before idle
  // Idle: both selects, the clock and the data line high.
  for (TLine l : {TLine::Out2, TLine::Out3, TLine::Out5, TLine::Out4}) EXPECT_TRUE(bench->Level(l));
  EXPECT_EQ(Violations(*chip), "");
}

// ------------------------------------------------------------------ X24C44/X24C30

TEST_F(SmallSerial, X24c44ReadsWordFiveFromTheRecalledRam) {
  auto chip = Pick("X24C44");
  chip->Memory()[10] = 0xBE;
  chip->Memory()[11] = 0xEF;
  hw::PowerOn();
  uint16_t data = 0;
  EXPECT_TRUE(Cell('L', data, 0));
  bench->ResetProbe();
  EXPECT_TRUE(Cell('R', data, 5));
  EXPECT_EQ(data, 0xBEEF);
  const auto frames =
      BitFrames(bench->Probe(), LineIs(TLine::Out3, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(std::vector<bool>(frames[0].bits.begin(), frames[0].bits.begin() + 8),
            (std::vector<bool>{1, 1, 0, 1, 0, 1, 1, 0}));
  // Sixteen bits with fifteen clocks: the first is out before any; then the clock high
  // that ends the read.
  EXPECT_EQ(frames[0].bits.size(), 8u + 15u + 1u);
  EXPECT_EQ(Violations(*chip), "");
}

TEST_F(SmallSerial, X24c44ProgramsTheRamAndStoresItOnce) {
  auto chip = Pick("X24C44");
  const auto image = RandomImage(32, 3);
  Fill(image);
  bench->ResetProbe();
  EXPECT_TRUE(frame->ProgramRange());
  EXPECT_EQ(chip->Memory(), image);
  const auto frames =
      BitFrames(bench->Probe(), LineIs(TLine::Out3, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(frames.size(), 19u);
  EXPECT_EQ(frames[0].Lsb(0, 8), 0xA1u);  // recall
  EXPECT_EQ(frames[1].Lsb(0, 8), 0x21u);  // write enable
  const auto gaps = GapsAfter(frames, bench->Probe());
  for (uint32_t w = 0; w < 16; ++w) {
    SCOPED_TRACE(w);
    const auto& f = frames[2 + w];
    EXPECT_EQ(f.Lsb(0, 8), (w << 1) | 0xC1u);
    EXPECT_EQ(f.Lsb(8, 16), static_cast<uint32_t>(image[2 * w] << 8 | image[2 * w + 1]));
    EXPECT_GE(gaps[2 + w], 10 * kMs);
  }
  EXPECT_EQ(frames[18].Lsb(0, 8), 0x81u);  // store, then the write time before power-off
  EXPECT_GE(gaps[18], 10 * kMs);

  // Verify and blank check recall once before the first read.
  for (bool verify : {true, false}) {
    SCOPED_TRACE(verify);
    bench->ResetProbe();
    EXPECT_EQ(verify ? frame->VerifyRange() : frame->BlankCheck(), verify);
    const auto reads =
        BitFrames(bench->Probe(), LineIs(TLine::Out3, true), TLine::Out5, TLine::Out4);
    ASSERT_EQ(reads.size(), 17u);
    EXPECT_EQ(reads[0].Lsb(0, 8), 0xA1u);
    for (uint32_t w = 0; w < 16; ++w) EXPECT_EQ(reads[1 + w].Lsb(0, 8), (w << 1) | 0x61u);
  }
  EXPECT_EQ(Violations(*chip), "");
}

// ------------------------------------------------------------------ X24C00

TEST_F(SmallSerial, X24c00CommandBytesCarryTheOperationAndAddress) {
  auto chip = Pick("X24C00");
  chip->Memory()[9] = 0x6D;
  PowerAndProbe();
  uint16_t data = 0;
  EXPECT_TRUE(Cell('R', data, 9));
  EXPECT_EQ(data, 0x6D);
  auto clocks = BitFrames(bench->Probe(), LineIs(TLine::Power, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(clocks.size(), 1u);
  // The start's clock, the command, eight clocks in, the stop's clock: no acknowledge.
  ASSERT_EQ(clocks[0].bits.size(), 18u);
  EXPECT_EQ(clocks[0].Msb(1, 8), 0xA4u);

  bench->ResetProbe();
  data = 0xC7;
  EXPECT_TRUE(Cell('W', data, 9));
  clocks = BitFrames(bench->Probe(), LineIs(TLine::Power, true), TLine::Out5, TLine::Out4);
  ASSERT_EQ(clocks[0].bits.size(), 18u);
  EXPECT_EQ(clocks[0].Msb(1, 8), 0x64u);
  EXPECT_EQ(clocks[0].Msb(9, 8), 0xC7u);
  const auto sda = bench->Probe().EventsOf(TLine::Out4);
  EXPECT_GE(bench->Now() - sda.back().t, 10 * kMs);  // the write time after the stop
  EXPECT_EQ(chip->Memory()[9], 0xC7);
  EXPECT_EQ(Violations(*chip), "");
}

// ------------------------------------------------------------------ failure paths

TEST_F(SmallSerial, AnEmptySocketReadsTheIdleDataLineAndOnlyVerifyTellsIt) {
  for (const char* name :
       {"SDE2506", "77005 not tested", "CXK1011", "TC89101P x16", "M6M80011", "X24C30", "X24C00"}) {
    SCOPED_TRACE(name);
    Pick(name, false);
    for (uint32_t a = 0; a < Row().Size; ++a) buffer.SetByte(a, 0x00);
    EXPECT_TRUE(frame->ReadRange());
    EXPECT_EQ(BufferBytes(Row().Size), std::vector<uint8_t>(Row().Size, 0xFF));
    Fill(RandomImage(Row().Size, 11));
    EXPECT_TRUE(frame->ProgramRange());
    EXPECT_FALSE(frame->VerifyRange());
  }
}

TEST_F(SmallSerial, CancelStopsTheReplacedProgramLoopsAfterTheCurrentCell) {
  for (const char* name : {"77005 not tested", "X24C44", "W29C011"}) {
    SCOPED_TRACE(name);
    auto chip = Pick(name);
    Fill(RandomImage(Row().Size, 5));
    int cells = 0;
    platform::SetProcessMessagesHandler([&] {
      if (++cells == 3) framework::UserBreak = true;
    });
    EXPECT_TRUE(frame->ProgramRange());
    platform::SetProcessMessagesHandler(nullptr);
    EXPECT_EQ(cells, 3);
    // Three cells written, the rest of the part untouched (erased); the flash has
    // programmed its page before the power went off.
    const uint32_t written = 3 * Row().Width / 8;
    std::vector<uint8_t> expected(Row().Size, 0xFF);
    for (uint32_t a = 0; a < written; ++a) expected[a] = buffer.GetByte(a);
    EXPECT_EQ(chip->Memory(), expected);
    EXPECT_EQ(Violations(*chip), "");
  }
}

}  // namespace
