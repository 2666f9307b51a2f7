// The small serial families on the bench: a programmer panel over one buffer, the frame
// the panel brings forward for a device, the part of that name in the socket, and the
// probe read back as bit frames (the data line at each rising clock edge while the part
// is selected, with the times of those edges).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/catalogue.h"
#include "framework/e2Base.h"
#include "framework/programmer_frame.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "sim/chips.h"
#include "sim/probe.h"
#include "support/bench_fixture.h"

namespace devices_test {

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000000;

struct TBitFrame {
  uint64_t begin = 0, end = UINT64_MAX;
  std::vector<bool> bits;
  std::vector<uint64_t> edges;  // rising clock edges

  uint32_t Lsb(size_t from, size_t n) const {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(bits.at(from + i)) << i;
    return v;
  }
  uint32_t Msb(size_t from, size_t n) const {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 1 | bits.at(from + i);
    return v;
  }
};

// Changes written at one instant are taken together. Frames without a clock edge are
// left out unless `keepEmpty`.
inline std::vector<TBitFrame> BitFrames(const sim::TProbe& probe,
                                        const std::function<bool(uint32_t)>& selected,
                                        sim::TLine clk, sim::TLine data, bool keepEmpty = false) {
  std::vector<TBitFrame> out;
  uint32_t levels = probe.StartLevels();
  auto level = [&](sim::TLine l) { return (levels & sim::Bit(l)) != 0; };
  bool open = selected(levels);
  if (open) out.push_back({probe.StartTime(), UINT64_MAX, {}, {}});
  const auto& ev = probe.Events();
  for (size_t i = 0; i < ev.size();) {
    const uint64_t t = ev[i].t;
    const bool clkBefore = level(clk);
    for (; i < ev.size() && ev[i].t == t; ++i) {
      if (ev[i].level)
        levels |= sim::Bit(ev[i].line);
      else
        levels &= ~sim::Bit(ev[i].line);
    }
    const bool active = selected(levels);
    if (active && !open) out.push_back({t, UINT64_MAX, {}, {}});
    if (active && !clkBefore && level(clk)) {
      out.back().bits.push_back(level(data));
      out.back().edges.push_back(t);
    }
    if (!active && open) out.back().end = t;
    open = active;
  }
  if (!keepEmpty) std::erase_if(out, [](const TBitFrame& f) { return f.bits.empty(); });
  return out;
}

inline std::function<bool(uint32_t)> LineIs(sim::TLine line, bool high) {
  return [line, high](uint32_t levels) { return ((levels & sim::Bit(line)) != 0) == high; };
}

inline std::string Violations(const sim::TVirtualChip& chip) {
  std::string s;
  for (const auto& v : chip.Violations()) s += std::to_string(v.t) + " ns: " + v.what + "\n";
  return s;
}

inline std::vector<uint8_t> RandomImage(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> image(size);
  for (auto& b : image) b = static_cast<uint8_t>(rng());
  return image;
}

class SmallSerialTest : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    framework::e2StatusForm().OnCloseWait = [] {};
    panel = std::make_unique<framework::TProgrammerFrame>(&buffer);
    panel->CreateWnd();
  }
  void TearDown() override {
    panel.reset();
    framework::e2StatusForm().OnCloseWait = nullptr;
    CalibratedBenchTest::TearDown();
  }
  // Picks the catalogue row on the panel and puts a fresh part of that name in the
  // socket (or leaves the socket empty).
  std::shared_ptr<sim::TVirtualChip> Pick(const std::string& name, bool plug = true) {
    index = static_cast<uint16_t>(framework::IndexOfDeviceName(name));
    panel->Dispatch(index);
    frame = dynamic_cast<framework::TE2BaseFrame*>(panel->FrontFrame());
    EXPECT_NE(frame, nullptr) << name;
    bench->Unplug();
    if (!plug) return nullptr;
    auto chip = sim::MakeVirtualChip(name);
    EXPECT_NE(chip, nullptr) << name;
    bench->Plug(chip);
    return chip;
  }
  const framework::TE2Info& Row() const { return framework::DeviceInfo(index); }
  bool Cell(char op, uint16_t& data, uint32_t address) {
    return frame->AccessCell(op, data, index, address);
  }
  void Range(const char* start, const char* end) {
    frame->EndEdit.Caption = end;
    frame->EndEditChange();
    frame->StartEdit.Caption = start;
    frame->StartEditChange();
  }
  void Fill(const std::vector<uint8_t>& image) {
    for (size_t a = 0; a < image.size(); ++a) buffer.SetByte(static_cast<int64_t>(a), image[a]);
  }
  std::vector<uint8_t> BufferBytes(size_t n) const {
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + n);
  }
  // A command on a powered adapter, with the probe started just before it.
  void PowerAndProbe() {
    hw::PowerOn();
    bench->ResetProbe();
  }
  const std::string& LastLine() { return framework::MessageForm().MessageList().back(); }

  hexedit::TBytescope buffer;
  std::unique_ptr<framework::TProgrammerFrame> panel;
  framework::TE2BaseFrame* frame = nullptr;
  uint16_t index = 0;
};

}  // namespace devices_test
