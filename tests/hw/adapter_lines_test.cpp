#include "hw/adapter_lines.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "hw/guards.h"
#include "platform/priority.h"
#include "support/bench_fixture.h"

namespace {

using testing_support::BenchTest;

class AdapterLinesTest : public BenchTest {
 protected:
  uint8_t DataLatch() { return bench->In(0x378); }
};

// Where the bench's adapter model has each line of the wiring table.
sim::TLine BenchLine(hw::TLine line) {
  switch (line) {
    case hw::TLine::In1:
    case hw::TLine::In2:
    case hw::TLine::In3:
    case hw::TLine::In4:
      return sim::InLine(static_cast<int>(line) - static_cast<int>(hw::TLine::In1) + 1);
    case hw::TLine::StopBtn:
      return sim::TLine::StopBtn;
    case hw::TLine::Power:
      return sim::TLine::Power;
    case hw::TLine::RTS:
      return sim::TLine::RTS;
    case hw::TLine::DTR:
      return sim::TLine::DTR;
    case hw::TLine::TXD:
      return sim::TLine::TXD;
    case hw::TLine::CTS:
      return sim::TLine::CTS;
    default:
      return sim::OutLine(static_cast<int>(line) + 1);
  }
}

uint16_t RegisterPort(hw::TReg reg) {
  const auto& p = hw::Ports();
  switch (reg) {
    case hw::TReg::LptData:
      return p.LptBase;
    case hw::TReg::LptStatus:
      return static_cast<uint16_t>(p.LptBase + 1);
    case hw::TReg::LptControl:
      return static_cast<uint16_t>(p.LptBase + 2);
    case hw::TReg::ComMcr:
      return p.ComMCR;
    case hw::TReg::ComLcr:
      return p.ComLCR;
    case hw::TReg::ComMsr:
      return p.ComMSR;
  }
  return 0;
}

// Every line of the table, both levels, against the bench's own model of the adapter:
// a driven line shows at the target at the level asked for, an input reads back the
// level the target gives it.
TEST_F(AdapterLinesTest, TheWiringTableAgreesWithTheAdapter) {
  for (size_t i = 0; i < hw::kLineCount; ++i) {
    const auto line = static_cast<hw::TLine>(i);
    const hw::TLineWire& w = hw::WireOf(line);
    const uint16_t port = RegisterPort(w.Reg);
    for (bool high : {true, false, true}) {
      SCOPED_TRACE(std::string(w.Name) + (high ? " high" : " low"));
      switch (w.Reg) {
        case hw::TReg::LptData:
        case hw::TReg::LptControl:
        case hw::TReg::ComMcr:
        case hw::TReg::ComLcr:
          bench->Out(port, hw::WithLine(bench->In(port), line, high));
          EXPECT_EQ(bench->Level(BenchLine(line)), high);
          EXPECT_EQ(hw::LineIn(bench->In(port), line), high);
          break;
        case hw::TReg::LptStatus:
          if (line == hw::TLine::StopBtn) {
            if (high)
              bench->PressStopAt(0);
            else
              bench->ReleaseStop();
          } else {
            bench->SetFloatLevel(BenchLine(line), high);
          }
          EXPECT_EQ(hw::LineIn(bench->In(port), line), high);
          break;
        case hw::TReg::ComMsr:
          bench->SetFloatLevel(BenchLine(line), high);
          EXPECT_EQ(hw::LineIn(bench->In(port), line), high);
          break;
      }
    }
  }
}

TEST_F(AdapterLinesTest, InputLevelsAndDataValuesFollowTheTable) {
  struct Case {
    uint8_t status;
    uint8_t levels;  // In1..In4 in bits 7..4
  };
  for (const Case c : {Case{0x00, 0x70}, Case{0x78, 0x00}, Case{0x80, 0xF0}, Case{0xF0, 0x80},
                       Case{0x40, 0x30}, Case{0x2F, 0x50}}) {
    EXPECT_EQ(hw::InputLevels(c.status), c.levels) << int{c.status};
  }
  using hw::TLine;
  EXPECT_EQ(hw::DataValue({}), 0x00);
  EXPECT_EQ(hw::DataValue({}, false), 0xFF);
  EXPECT_EQ(hw::DataValue({{TLine::Out3, false}, {TLine::Out4, false}, {TLine::Out5, true}}), 0x0C);
  EXPECT_EQ(hw::DataValue({{TLine::Out1, true}}, false), 0xFE);
}

// What each register mode costs and keeps: the private copy never reads the register and
// is not written before the first change; the read-back mode reads before every write;
// the shared mode keeps DataShadow, so the port layer's own line operations carry on
// from it.
TEST_F(AdapterLinesTest, RegisterModes) {
  using hw::TLine;
  bench->Out(0x378, 0xFF);
  const uint64_t a0 = bench->AccessCount();
  hw::TLineDriver<> priv(hw::DataValue({{TLine::Out3, false}}));
  EXPECT_EQ(bench->AccessCount(), a0);
  EXPECT_EQ(DataLatch(), 0xFF);
  const uint64_t a1 = bench->AccessCount();
  priv.Lo(TLine::Out5);
  EXPECT_EQ(bench->AccessCount(), a1 + 1);
  EXPECT_EQ(DataLatch(), 0x14);
  // A fixed byte written aside; the next change carries on from the copy.
  priv.WriteAside(0x00);
  EXPECT_EQ(DataLatch(), 0x00);
  EXPECT_EQ(priv.Current(), 0x14);
  priv.Hi(TLine::Out3);
  EXPECT_EQ(DataLatch(), 0x10);
  priv.Set({{TLine::Out1, false}, {TLine::Out5, true}});
  EXPECT_EQ(DataLatch(), 0x01);

  bench->Out(0x378, 0x80);  // someone else drove Out8 low
  hw::TLineDriver<hw::TCopy::ReadBack> back;
  const uint64_t a2 = bench->AccessCount();
  back.Lo(TLine::Out4);
  EXPECT_EQ(bench->AccessCount(), a2 + 2);
  EXPECT_EQ(DataLatch(), 0x88);

  hw::SetOutputs(0xFF);
  hw::TLineDriver<hw::TCopy::Shared> shared;
  shared.Lo(TLine::Out2);
  EXPECT_EQ(hw::Ports().DataShadow.load(), 0x02);
  shared.Write(0x40);
  EXPECT_EQ(hw::Ports().DataShadow.load(), 0x40);
  hw::Out1_lo();
  EXPECT_EQ(DataLatch(), 0x41);
  shared.Hi(TLine::Out7);
  EXPECT_EQ(DataLatch(), 0x01);
  EXPECT_EQ(shared.Current(), 0x01);

  // The owned copy starts from the shadow and keeps it current, one access per edge.
  hw::TLineDriver<hw::TCopy::Owned> owned;
  const uint64_t a3 = bench->AccessCount();
  owned.Lo(TLine::Out3);
  owned.Hi(TLine::Out1);
  EXPECT_EQ(bench->AccessCount(), a3 + 2);
  EXPECT_EQ(DataLatch(), 0x04);
  EXPECT_EQ(hw::Ports().DataShadow.load(), 0x04);
  owned.Write(0x90);
  EXPECT_EQ(hw::Ports().DataShadow.load(), 0x90);
  EXPECT_EQ(owned.Current(), 0x90);
}

TEST_F(AdapterLinesTest, ClockPulseAndWaitsInCycles) {
  hw::Ports().Delay = 500000;  // 2 µs a cycle
  const hw::TWaitCycles t(10);
  EXPECT_EQ(t.Cycles(), 5u);
  EXPECT_EQ(hw::TWaitCycles(-3).Cycles(), 0u);
  EXPECT_EQ(hw::TWaitCycles::FromCycles(7).Cycles(), 7u);

  hw::TLineDriver<> lines(hw::DataValue({{hw::TLine::Out5, false}}));
  lines.Write(lines.Current());  // the copy is not written before its first change
  bench->ResetProbe();
  lines.ClockPulse(hw::TLine::Out5, t);
  lines.ClockPulse(hw::TLine::Out5, t);
  const auto clk = bench->Probe().EventsOf(sim::TLine::Out5);
  ASSERT_EQ(clk.size(), 4u);
  for (size_t i = 0; i < clk.size(); ++i) EXPECT_EQ(clk[i].level, i % 2 == 0);
  // Each level lasts the wait (five delay-loop cycles of two accesses) and one write.
  EXPECT_EQ(clk[1].t - clk[0].t, 11 * bench->AccessCost());
  EXPECT_EQ(clk[2].t - clk[1].t, 11 * bench->AccessCost());
}

TEST_F(AdapterLinesTest, GuardsRestorePriorityAndPowerOnEveryWayOut) {
  using P = platform::TPriorityClass;
  auto command = [](bool fail) {
    hw::TPowerGuard power;
    hw::TPriorityGuard realtime;
    EXPECT_TRUE(hw::IsPowerOn());
    if (fail) throw std::runtime_error("bus fault");
  };
  EXPECT_THROW(command(true), std::runtime_error);
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_EQ(platform::PriorityLog(), (std::vector<P>{P::RealTime, P::Normal}));
  command(false);
  EXPECT_FALSE(hw::IsPowerOn());

  platform::ClearPriorityLog();
  {
    hw::TPriorityGuard high(hw::TPriorityLevel::High);
    hw::TPowerGuard power;
    power.Keep();
  }
  EXPECT_TRUE(hw::IsPowerOn());
  EXPECT_EQ(platform::PriorityLog(), (std::vector<P>{P::High, P::Normal}));
  EXPECT_EQ(bench->Probe().ChangeCount(sim::TLine::Power), 5u);
}

}  // namespace
