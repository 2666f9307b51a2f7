// A fresh simulated bench per test, installed as the port back end, with the port state
// back at its program-start values and the adapter's ports opened by name.
//
// With VARNIX_TEST_PORTS=dev in the environment the program reaches the same bench
// through the dev back end over the model of the kernel's ppdev and tty drivers, so every
// test proves the device-file translation with the same pin sequences.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "framework/status.h"
#include "hw/backends/dev.h"
#include "hw/backends/sys_calls.h"
#include "hw/ports.h"
#include "platform/app_hooks.h"
#include "platform/priority.h"
#include "sim/bench.h"
#include "sim/kernel_model.h"
#include "support/fake_dialogs.h"

namespace testing_support {

class BenchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hw::ResetPortState();
    bench = std::make_unique<sim::TBench>();
    hw::SetIoBackend(bench.get());
    if (const char* ports = std::getenv("VARNIX_TEST_PORTS"); ports && !std::strcmp(ports, "dev"))
      OverDevBackend();
    auto& p = hw::Ports();
    p.LptBase = hw::PortAddressOf(p.PrinterPort);
    p.ComBase = hw::PortAddressOf(p.ComPort);
    hw::SetComRegisters();
    platform::ClearPriorityLog();
  }
  void TearDown() override {
    hw::ResetPortState();
    hw::SetIoBackend(nullptr);
    devBackend_.reset();
    hw::SetSysCalls(nullptr);
  }

  TFakeDialogs dialogs;
  std::unique_ptr<sim::TBench> bench;

 private:
  void OverDevBackend() {
    kernelModel_ = std::make_unique<sim::TKernelModel>(*bench);
    benchClock_ = std::make_unique<sim::TBenchCmosTime>(*bench);
    hw::SetSysCalls(kernelModel_.get());
    std::string reason;
    devBackend_ = hw::TDevBackend::Create("LPT1", "COM2", reason, *benchClock_);
    ASSERT_TRUE(devBackend_) << reason;
    hw::SetIoBackend(devBackend_.get());
  }

  std::unique_ptr<sim::TKernelModel> kernelModel_;
  std::unique_ptr<sim::TBenchCmosTime> benchClock_;
  std::unique_ptr<hw::TDevBackend> devBackend_;
};

// A bench with the timing its calibration measures (2 µs per delay-loop cycle), an empty
// and hidden message window and no pending user break: where device operations run.
class CalibratedBenchTest : public BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    hw::Ports().Delay = 500000;
    framework::MessageForm().ClearMessagesClick();
    framework::MessageForm().Hide();
    framework::UserBreak = false;
  }
  void TearDown() override {
    platform::SetProcessMessagesHandler(nullptr);
    BenchTest::TearDown();
  }
};

}  // namespace testing_support
