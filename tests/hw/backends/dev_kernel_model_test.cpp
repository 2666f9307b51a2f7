// The dev back end against the model of the kernel's ppdev, parport_pc and tty drivers,
// wired to the bench's adapter: what the program does to the adapter's lines through the
// device files, and how many system calls it takes.
#include <stdlib.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hw/backends/dev.h"
#include "hw/backends/linux_port_files.h"
#include "hw/backends/sys_calls.h"
#include "hw/ports.h"
#include "platform/priority.h"
#include "sim/bench.h"
#include "sim/kernel_model.h"
#include "support/bench_fixture.h"
#include "support/fake_dialogs.h"

namespace {

using sim::TLine;

class DevKernelModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::ResetPortState();
    bench_ = std::make_unique<sim::TBench>();
    kernel_ = std::make_unique<sim::TKernelModel>(*bench_);
    clock_ = std::make_unique<sim::TBenchCmosTime>(*bench_);
    hw::SetSysCalls(kernel_.get());
    platform::EnableSystemPriorities(false);
    char dir[] = "/tmp/varnix-dev-state-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    stateDir_ = dir;
  }

  void TearDown() override {
    hw::ResetPortState();
    hw::SetIoBackend(nullptr);
    dev_.reset();
    hw::SetSysCalls(nullptr);
    std::filesystem::remove_all(stateDir_);
    unsetenv("VARNIX_COM2");
    unsetenv("VARNIX_LPT1");
  }

  // One run of the program: the back end made, the settings' ports found by name.
  bool Start(std::string* reason = nullptr, const std::string& lpt = "LPT1") {
    hw::ResetPortState();
    hw::SetIoBackend(nullptr);
    dev_.reset();
    std::string why;
    dev_ = hw::TDevBackend::Create(lpt, "COM2", why, *clock_, stateDir_);
    if (reason) *reason = why;
    if (!dev_) return false;
    dev_->SetNoticeHandler([this](const std::string& text) { notices_.push_back(text); });
    hw::SetIoBackend(dev_.get());
    auto& p = hw::Ports();
    p.LptBase = hw::PortAddressOf(p.PrinterPort);
    p.ComBase = hw::PortAddressOf(p.ComPort);
    hw::SetComRegisters();
    return true;
  }
  void End() {
    hw::ResetPortState();
    hw::SetIoBackend(nullptr);
    dev_.reset();
  }

  // System calls made by `step`.
  uint64_t CallsOf(const std::function<void()>& step) {
    kernel_->ResetCalls();
    step();
    return kernel_->Calls();
  }

  testing_support::TFakeDialogs dialogs_;
  std::unique_ptr<sim::TBench> bench_;
  std::unique_ptr<sim::TKernelModel> kernel_;
  std::unique_ptr<sim::TBenchCmosTime> clock_;
  std::unique_ptr<hw::TDevBackend> dev_;
  std::string stateDir_;
  std::vector<std::string> notices_;
};

TEST_F(DevKernelModelTest, ThePowerLeftOnByOneRunIsOnInTheNext) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(kernel_->ControlCopy("/dev/parport0") & 0x0F, 0x0C);  // what the claim wrote
  EXPECT_FALSE(hw::IsPowerOn());
  hw::PowerOn();  // `lines --power on`
  EXPECT_TRUE(bench_->Level(TLine::Power));
  End();
  EXPECT_TRUE(bench_->Level(TLine::Power));  // release and close leave the port alone

  ASSERT_TRUE(Start());  // `lines`
  EXPECT_TRUE(hw::IsPowerOn());
  EXPECT_TRUE(bench_->Level(TLine::Power));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0],
            "/dev/parport0: the claim switched the adapter's power off; switched on again as it "
            "was left");
  hw::PowerOff();
  End();

  notices_.clear();
  ASSERT_TRUE(Start());
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_TRUE(notices_.empty());
  End();

  // Without a place to keep it, the claim's rewrite stands and the start says OFF.
  hw::SetIoBackend(nullptr);
  std::string reason;
  auto plain = hw::TDevBackend::Create("LPT1", "", reason, *clock_, "");
  ASSERT_TRUE(plain) << reason;
  hw::SetIoBackend(plain.get());
  hw::Ports().LptBase = 0x378;
  hw::PowerOn();
  hw::SetIoBackend(nullptr);
  plain.reset();
  plain = hw::TDevBackend::Create("LPT1", "", reason, *clock_, "");
  hw::SetIoBackend(plain.get());
  EXPECT_FALSE(hw::IsPowerOn());
  EXPECT_FALSE(bench_->Level(TLine::Power));
  hw::SetIoBackend(nullptr);
}

TEST_F(DevKernelModelTest, DtrAndRtsStayWhereTheProgramLeftThem) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(hw::Ports().ComBase, 0x2F8);
  // Finding the port at start-up does not open the tty.
  EXPECT_EQ(kernel_->OpenCount("/dev/ttyS1"), 0);

  ASSERT_GT(hw::OpenComPort(9600), 0);
  hw::RTS_lo();  // RTS bit set: the 68HC05's reset line released
  hw::DTR_hi();  // DTR bit set: the target's supply
  EXPECT_FALSE(kernel_->Termios("/dev/ttyS1").cflag & HUPCL);
  bench_->ResetProbe();
  hw::CloseComPort();  // the end of a script or of a `lines` run
  EXPECT_EQ(hw::PortAddressOf("COM2"), 0x2F8);
  End();
  ASSERT_TRUE(Start());  // the next run's start-up
  End();
  EXPECT_EQ(bench_->Probe().ChangeCount(TLine::RTS), 0u);
  EXPECT_EQ(bench_->Probe().ChangeCount(TLine::DTR), 0u);
  EXPECT_FALSE(bench_->Level(TLine::RTS));
  EXPECT_TRUE(bench_->Level(TLine::DTR));
}

TEST_F(DevKernelModelTest, ATtyUsedBeforeItsFormatIsSetIsRawAlready) {
  ASSERT_TRUE(Start());
  // A line operation reaches the tty before anything set it up: the kernel's fresh tty
  // is canonical with echo.
  hw::RTS_lo();
  bench_->SerialToPc('A');
  bench_->SerialToPc('\r');
  bench_->Advance(5000000);  // two frames at 9600 baud
  const auto& p = hw::Ports();
  ASSERT_EQ(hw::ReadPort(p.ComLSR) & 0x01, 0x01);  // a byte without a line end is ready
  EXPECT_EQ(hw::ReadPort(p.ComRBR), 'A');
  EXPECT_EQ(hw::ReadPort(p.ComRBR), '\r');  // not turned into a line feed
  bench_->Advance(5000000);
  EXPECT_TRUE(bench_->Uart(0x2F8).Sent().empty());  // nothing echoed back on TXD
  const auto& t = kernel_->Termios("/dev/ttyS1");
  EXPECT_FALSE(t.lflag & (ICANON | ECHO));
  EXPECT_FALSE(t.cflag & HUPCL);
  EXPECT_EQ(t.ospeed, 9600u);  // the rate and format stay as found
  EXPECT_EQ(t.cflag & CSIZE, static_cast<uint32_t>(CS8));
}

TEST_F(DevKernelModelTest, OneSystemCallPerRegisterAccess) {
  ASSERT_TRUE(Start());
  ASSERT_GT(hw::OpenComPort(9600), 0);
  hw::Ports().Delay = 0;  // the power waits take no cycles here
  hw::RTS_hi();           // the first MCR access learns the lines once
  struct Step {
    const char* name;
    void (*run)();
    uint64_t calls;
  };
  const Step steps[] = {
      {"Out1_hi", hw::Out1_hi, 1},
      {"Out1_lo", hw::Out1_lo, 1},
      {"SetOutputs", [] { hw::SetOutputs(0x5A); }, 1},
      {"Check_In2", [] { (void)hw::Check_In2(); }, 1},
      {"PowerOn", hw::PowerOn, 1},
      {"IsPowerOn", [] { (void)hw::IsPowerOn(); }, 0},
      {"PowerOff", hw::PowerOff, 1},
      {"RTS_lo", hw::RTS_lo, 1},
      {"RTS_hi", hw::RTS_hi, 1},
      {"DTR_lo", hw::DTR_lo, 1},
      {"DTR_hi", hw::DTR_hi, 1},
      {"TXD_lo", hw::TXD_lo, 1},
      {"TXD_hi", hw::TXD_hi, 1},
      {"Check_CTS", [] { (void)hw::Check_CTS(); }, 1},
      {"LSR poll", [] { (void)hw::ReadPort(hw::Ports().ComLSR); }, 1},
  };
  for (const auto& s : steps) EXPECT_EQ(CallsOf(s.run), s.calls) << s.name;

  // And the lines did move.
  hw::RTS_lo();
  hw::DTR_hi();
  hw::TXD_lo();
  hw::PowerOn();
  EXPECT_FALSE(bench_->Level(TLine::RTS));
  EXPECT_TRUE(bench_->Level(TLine::DTR));
  EXPECT_FALSE(bench_->Level(TLine::TXD));
  EXPECT_TRUE(bench_->Level(TLine::Power));
  EXPECT_EQ(dev_->FailedAccesses(), 0u) << dev_->LastError();
}

TEST_F(DevKernelModelTest, AFullTransmitQueueHoldsTheByteInsteadOfDroppingIt) {
  ASSERT_TRUE(Start());
  ASSERT_GT(hw::OpenComPort(9600), 0);
  ASSERT_TRUE(hw::ConfigCom(115200, 8, 0, 0));
  // More than the tty's queue takes at once: some writes find it full.
  std::vector<uint8_t> data(6000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
  kernel_->ResetCalls();
  for (const uint8_t b : data) ASSERT_TRUE(hw::WriteByteCom(b));
  ASSERT_GT(kernel_->CallsByName().at("write"), data.size());  // the queue did fill up
  const auto& sent = bench_->Uart(0x2F8).Sent();
  for (int polls = 0; sent.size() < data.size() && polls < 100000; ++polls) {
    bench_->Advance(100000);
    (void)hw::ReadPort(hw::Ports().ComLSR);
  }
  std::vector<uint8_t> got;
  for (const auto& s : sent) got.push_back(s.byte);
  EXPECT_EQ(got, data);
  EXPECT_EQ(dev_->FailedAccesses(), 0u) << dev_->LastError();
}

TEST_F(DevKernelModelTest, StartFailuresSayWhatHelps) {
  struct Case {
    const char* what;
    std::function<void(sim::TKernelModel&)> arrange;
    std::string reason;
  };
  const Case cases[] = {
      {"no device file", [](sim::TKernelModel& k) { k.RemoveFile("/dev/parport0"); },
       "/dev/parport0: No such file or directory (the kernel modules parport_pc and ppdev "
       "make it: sudo modprobe -a parport_pc ppdev)"},
      {"no permission", [](sim::TKernelModel& k) { k.SetAccessible("/dev/parport0", false); },
       "/dev/parport0: Permission denied (membership of the group owning it, usually lp, "
       "grants access)"},
      {"no port behind the file", [](sim::TKernelModel& k) { k.AddParport("/dev/parport0", 0); },
       "/dev/parport0: no parallel port behind this device file, or another program holds the "
       "port exclusively"},
      {"held exclusively",
       [](sim::TKernelModel& k) { k.RegisterExclusiveElsewhere("/dev/parport0", true); },
       "/dev/parport0: no parallel port behind this device file, or another program holds the "
       "port exclusively"},
      {"claimed and kept",
       [](sim::TKernelModel& k) { k.ClaimElsewhere("/dev/parport0", UINT64_MAX); },
       "/dev/parport0: another program holds the parallel port (not released within 2 s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kernel_ = std::make_unique<sim::TKernelModel>(*bench_);
    hw::SetSysCalls(kernel_.get());
    c.arrange(*kernel_);
    std::string reason;
    EXPECT_FALSE(Start(&reason));
    EXPECT_EQ(reason, c.reason);
  }

  // A claim released within the limit is waited for.
  kernel_ = std::make_unique<sim::TKernelModel>(*bench_);
  hw::SetSysCalls(kernel_.get());
  kernel_->ClaimElsewhere("/dev/parport0", 500000000);
  std::string reason;
  EXPECT_TRUE(Start(&reason)) << reason;
}

TEST_F(DevKernelModelTest, BasesGivenInOptionsReachTheSamePorts) {
  ASSERT_TRUE(Start());
  ASSERT_GT(hw::OpenComPort(9600), 0);
  auto& p = hw::Ports();
  p.LptBase = 0xBC00;  // a parallel-port card's address typed in Options
  p.ComBase = 0xD000;
  hw::SetComRegisters();
  hw::Ports().Delay = 0;
  hw::PowerOn();
  hw::SetOutputs(0x01);
  hw::RTS_lo();
  EXPECT_TRUE(bench_->Level(TLine::Power));
  EXPECT_TRUE(bench_->Level(TLine::Out1));
  EXPECT_FALSE(bench_->Level(TLine::Out2));
  EXPECT_FALSE(bench_->Level(TLine::RTS));
  EXPECT_TRUE(hw::IsPowerOn());
}

TEST_F(DevKernelModelTest, ARateTheChipRoundsIsSaid) {
  kernel_->AddTty("/dev/ttyUSB0", 0x2F8, sim::TTtyChip::Cp210x);
  setenv("VARNIX_COM2", "/dev/ttyUSB0", 1);
  ASSERT_TRUE(Start());
  const int32_t h = hw::OpenComPort(9600);
  ASSERT_GT(h, 0);
  EXPECT_TRUE(notices_.empty());
  hw::SetComBaud(7800);  // divisor 14: 8229 baud
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0], "/dev/ttyUSB0: asked for 8229 baud, the port runs at 9600 baud");
  hw::TCommState st;
  ASSERT_TRUE(hw::Io().GetCommState(h, st));
  EXPECT_EQ(st.BaudRate, 9600u);
  EXPECT_TRUE(hw::ConfigCom(19200, 8, 0, 0));  // a rate it makes: nothing to say
  EXPECT_EQ(notices_.size(), 1u);
}

// What the user guide and the port facts warn of: a CH34x without break support cannot
// hold TXD low; its "break" is one NUL byte at 46 baud.
TEST_F(DevKernelModelTest, ACh34xBreakIsANulByteNotAHeldLine) {
  kernel_->AddTty("/dev/ttyUSB0", 0x2F8, sim::TTtyChip::Ch34xNoBreak);
  setenv("VARNIX_COM2", "/dev/ttyUSB0", 1);
  ASSERT_TRUE(Start());
  ASSERT_GT(hw::OpenComPort(9600), 0);
  const uint64_t t0 = bench_->Now();
  hw::TXD_lo();
  EXPECT_TRUE(bench_->Level(TLine::TXD));  // no break on the line
  hw::TXD_hi();                            // waits out the byte
  EXPECT_GE(bench_->Now() - t0, 11 * 1000000000ull / 46);
  const auto& sent = bench_->Uart(0x2F8).Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].byte, 0x00);
  hw::TCommState st;
  ASSERT_TRUE(hw::Io().GetCommState(hw::Ports().ComHandle, st));
  EXPECT_EQ(st.BaudRate, 9600u);  // the rate is back
}

TEST_F(DevKernelModelTest, ThePortFactsComeWithoutTouchingTheLines) {
  kernel_->AddTty("/dev/ttyS0", 0x3F8);
  kernel_->LockElsewhere("/dev/ttyS2", true);
  kernel_->SetAccessible("/dev/parport1", false);
  kernel_->RemoveFile("/dev/parport2");
  ASSERT_TRUE(Start());
  ASSERT_GT(hw::OpenComPort(9600), 0);
  kernel_->ResetCalls();
  struct Case {
    const char* name;
    bool usable;
    int err;
    std::string reason;
  };
  const Case cases[] = {
      {"LPT1", true, 0, ""},
      {"COM1", true, 0, ""},
      {"COM2", false, EBUSY, "/dev/ttyS1: already open in this program"},
      {"COM3", false, EBUSY, "/dev/ttyS2: held by another program"},
      {"LPT2", false, EACCES,
       "/dev/parport1: Permission denied (membership of the group owning it, usually lp, grants "
       "access)"},
      {"LPT3", false, ENOENT,
       "/dev/parport2: No such file or directory (the kernel modules parport_pc and ppdev make "
       "it: sudo modprobe -a parport_pc ppdev)"},
      {"COM5", false, EINVAL, "COM5: not a port name (LPT1..LPT4, COM1..COM4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const hw::TPortFacts f = hw::ExaminePortFile(c.name);
    EXPECT_EQ(f.usable, c.usable);
    EXPECT_EQ(f.err, c.err);
    EXPECT_EQ(f.reason, c.reason);
  }
  // No tty was opened to find out.
  EXPECT_EQ(kernel_->OpenCount("/dev/ttyS0"), 0);
  EXPECT_EQ(kernel_->OpenCount("/dev/ttyS2"), 0);
}

TEST(UsbSerialFacts, TheDriverBehindATtyAndWhatItCannotDo) {
  char dir[] = "/tmp/varnix-sysfs-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::filesystem::path root = dir;
  struct Case {
    const char* tty;
    const char* driver;
    bool limited;
  };
  const Case cases[] = {
      {"ttyUSB0", "cp210x", true},
      {"ttyUSB1", "ch341-uart", true},
      {"ttyUSB2", "ftdi_sio", false},
      {"ttyS0", "serial8250", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tty);
    std::filesystem::create_directories(root / "dev");
    const auto node = root / "dev" / c.tty;
    { std::ofstream(node.string()) << ""; }
    const auto device = root / "sys/class/tty" / c.tty / "device";
    std::filesystem::create_directories(device);
    std::filesystem::create_directories(root / "sys/bus/drivers" / c.driver);
    std::filesystem::create_directory_symlink(root / "sys/bus/drivers" / c.driver,
                                              device / "driver");
    EXPECT_EQ(hw::TtyDriverOf(node.string(), (root / "sys").string()), c.driver);
    EXPECT_EQ(!hw::UsbSerialLimits(c.driver).empty(), c.limited);
  }
  EXPECT_EQ(hw::TtyDriverOf((root / "dev/none").string(), (root / "sys").string()), "");
  EXPECT_NE(hw::UsbSerialLimits("ch341-uart").find("196 ms"), std::string::npos);
  EXPECT_NE(hw::UsbSerialLimits("cp210x").find("9600"), std::string::npos);
  std::filesystem::remove_all(root);
}

// The device tests' fixture reaches the bench through the dev back end when asked to, so
// their second run proves the translation rather than the bench again.
class FixtureOverDevTest : public testing_support::CalibratedBenchTest {
 protected:
  void SetUp() override {
    const char* was = std::getenv("VARNIX_TEST_PORTS");
    const std::string before = was ? was : "";
    setenv("VARNIX_TEST_PORTS", "dev", 1);
    CalibratedBenchTest::SetUp();
    if (was)
      setenv("VARNIX_TEST_PORTS", before.c_str(), 1);
    else
      unsetenv("VARNIX_TEST_PORTS");
  }
};

TEST_F(FixtureOverDevTest, TheBenchIsReachedThroughTheDevBackEnd) {
  EXPECT_STREQ(hw::Io().Name(), "dev");
  EXPECT_EQ(hw::Ports().LptBase, 0x378);
  EXPECT_EQ(hw::Ports().ComBase, 0x2F8);
  hw::SetOutputs(0x01);
  hw::PowerOn();
  EXPECT_TRUE(bench->Level(TLine::Out1));
  EXPECT_FALSE(bench->Level(TLine::Out2));
  EXPECT_TRUE(bench->Level(TLine::Power));
  // 200 ms of power-up wait in bench time, as on the bench itself.
  EXPECT_GE(bench->Now(), 200000000u);
}

}  // namespace
