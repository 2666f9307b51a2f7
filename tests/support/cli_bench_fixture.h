// Runs the real executable on the simulated bench in a folder of its own (settings, files
// and the bench socket's images), calibrated once as after the first start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace testing_support {

class CliBenchTest : public ::testing::Test {
 protected:
  explicit CliBenchTest(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    dir_ = ::testing::TempDir() + name_ + "-" + std::to_string(getpid());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(Run("calibrate --save").code, 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  TRunResult Run(const std::string& args) { return RunVarnix(dir_, "--bench bench " + args); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string name_;
  std::string dir_;
};

}  // namespace testing_support
