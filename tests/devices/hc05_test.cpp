// The 68HC05B frames end to end on the bench: the talkers go through the adapter's UART
// into the virtual MC68HC05B's RAM and run on its core; the ranges the frame offers.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/hc05Base.h"
#include "framework/catalogue.h"
#include "framework/status.h"
#include "hexedit/bytescope.h"
#include "platform/app_hooks.h"
#include "sim/bench.h"
#include "sim/chips/hc05_target.h"
#include "sim/chips/hc11_target.h"
#include "support/bench_fixture.h"

namespace {

using framework::IndexOfDeviceName;
using framework::MessageForm;

class Hc05Test : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    framework::e2StatusForm().OnCloseWait = [] {};
    frame.SetBuffer(&buffer);
    frame.CreateWnd();
  }
  void TearDown() override {
    hw::CloseComPort();
    framework::e2StatusForm().OnCloseWait = nullptr;
    CalibratedBenchTest::TearDown();
  }
  std::shared_ptr<sim::THc05Target> Pick(const std::string& name, bool plug = true) {
    frame.SetDevice(static_cast<uint16_t>(IndexOfDeviceName(name)));
    bench->Unplug();
    if (!plug) return nullptr;
    auto chip = std::make_shared<sim::THc05Target>(*sim::FindHc05Params(name));
    bench->Plug(chip);
    return chip;
  }
  std::string Violations(const sim::TVirtualChip& chip) {
    std::string s;
    for (const auto& v : chip.Violations()) s += std::to_string(v.t) + " ns: " + v.what + "\n";
    return s;
  }
  void Range(const char* start, const char* end) {
    frame.StartEdit.Caption = start;
    frame.StartEditChange();
    frame.EndEdit.Caption = end;
    frame.EndEditChange();
  }
  const std::string& LastLine() { return MessageForm().MessageList().back(); }

  hexedit::TBytescope buffer;
  devices::TM68HC05BFrame frame;
};

TEST_F(Hc05Test, RangesFollowThePartAndTheRadioButtons) {
  Pick("MC68HC05B4/4MHz", false);
  EXPECT_TRUE(frame.AllMemRadio.Checked);
  EXPECT_FALSE(frame.EEPROMRadio.Checked);
  EXPECT_FALSE(frame.EEPROMRadio.Enabled);
  EXPECT_FALSE(frame.ProgramBtn.Enabled);
  EXPECT_FALSE(frame.BlankCheckBtn.Enabled);
  EXPECT_EQ(buffer.DataSize(), 8192);
  EXPECT_EQ(frame.StartEdit.Caption, "0");
  EXPECT_EQ(frame.EndEdit.Caption, "1FFF");

  Pick("MC68HC05B16/4MHz", false);
  EXPECT_TRUE(frame.EEPROMRadio.Enabled);
  frame.EEPROMRadioClick();
  EXPECT_EQ(buffer.DataSize(), 256);
  EXPECT_EQ(frame.BaseAddress(), 0x100u);
  EXPECT_TRUE(frame.ProgramBtn.Enabled);
  frame.AllMemRadioClick();
  EXPECT_EQ(buffer.DataSize(), 16384);
  EXPECT_EQ(frame.BaseAddress(), 0u);

  frame.EEPROMRadioClick();
  frame.EndEdit.Caption = "100";
  frame.EndEditChange();
  EXPECT_EQ(dialogs.beeps, 1);
  EXPECT_EQ(frame.EndEdit.Caption, "FF");
  frame.EndEdit.Caption = "80";
  frame.EndEditChange();
  EXPECT_EQ(frame.Last(), 0x80);
  // End is not compared with Start: Start 90, End 80 stands, and the loops take 90 alone.
  frame.EEPROMRadioClick();
  Range("90", "80");
  EXPECT_EQ(frame.First(), 0x90);
  EXPECT_EQ(frame.Last(), 0x80);
  EXPECT_EQ(dialogs.beeps, 1);
}

TEST_F(Hc05Test, ProgramsVerifiesReadsAndBlankChecksTheEeprom) {
  auto chip = Pick("MC68HC05B6/4MHz");
  std::mt19937 rng(5);
  std::vector<uint8_t> image(256);
  for (auto& b : image) b = static_cast<uint8_t>(rng());
  for (int i = 0; i < 256; ++i) buffer.SetByte(i, image[i]);
  ASSERT_TRUE(frame.ProgramDevice()) << LastLine() << Violations(*chip);
  EXPECT_EQ(LastLine(), "Programming: Success  Device: MC68HC05B6/4MHz Range: 0 - FF");
  EXPECT_EQ(chip->Memory(), image);
  EXPECT_TRUE(frame.VerifyDevice());
  EXPECT_EQ(LastLine(), "Verifying: Success  Device: MC68HC05B6/4MHz Range: 0 - FF");
  for (int i = 0; i < 256; ++i) buffer.SetByte(i, 0);
  EXPECT_TRUE(frame.ReadDevice());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(buffer.GetByte(i), image[i]) << i;
  EXPECT_FALSE(frame.BlankCheckDevice() && LastLine().find("Errors") == std::string::npos);

  // Programming 0xFF everywhere erases each byte first: blank afterwards.
  for (int i = 0; i < 256; ++i) buffer.SetByte(i, 0xFF);
  EXPECT_TRUE(frame.ProgramDevice());
  EXPECT_TRUE(frame.BlankCheckDevice());
  EXPECT_EQ(LastLine(), "Blank Checking: Success  Device: MC68HC05B6/4MHz Range: 0 - FF");
  EXPECT_EQ(Violations(*chip), "");
  EXPECT_FALSE(bench->Level(sim::TLine::Power));
}

TEST_F(Hc05Test, AllMemoryReadsTheRomAndAVerifyOfDifferentBytesListsEachOne) {
  auto chip = Pick("MC68HC05B16/4MHz");
  frame.AllMemRadioClick();
  Range("3F00", "3FFF");
  ASSERT_TRUE(frame.ReadDevice()) << LastLine();
  for (uint16_t a = 0x3F00; a <= 0x3FFF; ++a) ASSERT_EQ(buffer.GetByte(a), chip->RomByte(a)) << a;

  for (uint16_t a = 0x3F00; a <= 0x3F0F; ++a)
    buffer.SetByte(a, static_cast<uint8_t>(~chip->RomByte(a)));
  MessageForm().ClearMessagesClick();
  Range("3F00", "3F0F");
  EXPECT_TRUE(frame.VerifyDevice());  // every read worked, whatever differs
  EXPECT_EQ(MessageForm().MessageList().size(), 17u);
  EXPECT_EQ(LastLine(), "Verifying:  16 Errors Found  Device: MC68HC05B16/4MHz Range: 3F00 - 3F0F");
}

TEST_F(Hc05Test, AnAbsentTargetFailsTheLoaderAndTestConnectionRetriesUntilCancel) {
  Pick("MC68HC05B6/4MHz", false);
  EXPECT_FALSE(frame.ReadDevice());
  EXPECT_EQ(LastLine(), "Reading: Errors Found  Device: MC68HC05B6/4MHz Range: 0 - FF");

  int attempts = 0;
  platform::SetProcessMessagesHandler([&] {
    if (++attempts == 3) framework::UserBreak = true;  // the status window's Cancel
  });
  EXPECT_FALSE(frame.TestConnection());
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(LastLine(), "Connecting: User Break  Device: MC68HC05B6/4MHz Range: 0 - FF");

  platform::SetProcessMessagesHandler(nullptr);
  auto chip = std::make_shared<sim::THc05Target>(*sim::FindHc05Params("MC68HC05B6/4MHz"));
  bench->Plug(chip);
  EXPECT_TRUE(frame.TestConnection());
  EXPECT_EQ(LastLine(), "Connecting: Success  Device: MC68HC05B6/4MHz Range: 0 - FF");
}

// A 68HC11 bootloader stand-in that echoes every byte but the one it is told to drop.
class TEchoLoader : public sim::TVirtualDevice {
 public:
  explicit TEchoLoader(int drop) : drop_(drop) {}
  std::string Name() const override { return "echo"; }
  void OnPlug(sim::TBench& bench, uint64_t, uint32_t) override { bench_ = &bench; }
  void OnLines(uint64_t, uint32_t, uint32_t) override {}
  sim::TDrive Drive(uint64_t) override { return {}; }
  void OnSerialByte(uint64_t t, uint8_t byte) override {
    if (received_++ != drop_) bench_->SerialToPc(byte, t);
  }
  int received_ = 0;

 private:
  sim::TBench* bench_ = nullptr;
  int drop_;
};

TEST_F(Hc05Test, A68HC11LoaderStopsAtTheFirstMissingEcho) {
  devices::TM68HC11EFrame hc11;
  auto loader = std::make_shared<TEchoLoader>(1);
  bench->Plug(loader);
  EXPECT_FALSE(hc11.LoadReadTalker());
  EXPECT_EQ(loader->received_, 2);  // nothing after the second byte was sent
  EXPECT_EQ(devices::Hc11ReadTalker.size(), 75u);
  EXPECT_EQ(devices::Hc05ReadTalker[0], devices::Hc05ReadTalker.size());
  EXPECT_EQ(devices::Hc05ProgramTalker[0], devices::Hc05ProgramTalker.size());
}

TEST_F(Hc05Test, The68HC11LoadersTalkToABootstrappingPart) {
  devices::TM68HC11EFrame hc11;
  auto part = std::make_shared<sim::THc11Target>();
  bench->Plug(part);
  hw::PowerOn();
  ASSERT_TRUE(hc11.LoadReadTalker());
  EXPECT_EQ(part->Mode(), sim::THc11Target::TMode::ReadTalker);
  EXPECT_EQ(part->Download().size(), devices::Hc11ReadTalker.size() - 1);
  uint8_t data = 0;
  ASSERT_TRUE(hc11.TalkerReadByte(0x0001, data));
  EXPECT_EQ(data, devices::Hc11ReadTalker[2]);  // the talker's own second code byte in RAM

  ASSERT_TRUE(hc11.LoadProgramTalker());
  EXPECT_EQ(part->Mode(), sim::THc11Target::TMode::ProgramTalker);
  data = 0x5A;
  EXPECT_TRUE(hc11.TalkerWriteByte(0xB610, data));
  EXPECT_EQ(part->Memory()[0x10], 0x5A);
  hw::PowerOff();
}

}  // namespace
