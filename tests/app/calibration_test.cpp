#include "app/calibration.h"

#include <gtest/gtest.h>

#include "hw/ports.h"
#include "support/bench_fixture.h"

namespace {

using testing_support::BenchTest;

class CalibrationTest : public BenchTest {
 protected:
  void SetUp() override {
    BenchTest::SetUp();
    app::CalibratingForm().OnChange = [this](const app::TCalibratingForm& f) {
      seen.push_back({f.Visible(), f.Text()});
    };
  }
  void TearDown() override {
    app::CalibratingForm().OnChange = nullptr;
    BenchTest::TearDown();
  }
  struct TSeen {
    bool visible;
    std::string text;
    bool operator==(const TSeen&) const = default;
  };
  std::vector<TSeen> seen;
};

TEST_F(CalibrationTest, TheWindowShowsForTheMeasurementAndHidesOnEveryOutcome) {
  const std::string text = app::TCalibratingForm::kCalibratingText;
  uint32_t delay = 0, cycleTime = 0;
  ASSERT_TRUE(app::CalibrateWithWindow(0x378, delay, cycleTime));
  EXPECT_NEAR(delay, 500000.0, 5000.0);
  EXPECT_EQ(seen, (std::vector<TSeen>{{true, text}, {false, text}}));

  seen.clear();
  bench->SetRtcTicking(false);
  std::string reason;
  EXPECT_FALSE(
      app::CalibrateWithWindow(0x378, delay, cycleTime, std::chrono::milliseconds(50), &reason));
  EXPECT_EQ(reason, hw::kCalibrationFailedText);
  EXPECT_EQ(seen, (std::vector<TSeen>{{true, text}, {false, text}}));
  EXPECT_EQ(platform::CurrentPriorityClass(), platform::TPriorityClass::Normal);
}

TEST_F(CalibrationTest, FiveSecondTest) {
  const uint64_t t0 = bench->Now();
  app::RunTimingTest("500000");
  EXPECT_EQ(bench->Now() - t0, 5000000000u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            "This test have to be 5 seconds exactly,\rotherwise the calibration is not correct!");
  EXPECT_EQ(dialogs.beeps, 2);
  const std::string calibrating = app::TCalibratingForm::kCalibratingText;
  const std::string testing = app::TCalibratingForm::kTestingText;
  EXPECT_EQ(seen, (std::vector<TSeen>{
                      {false, testing}, {true, testing}, {false, testing}, {false, calibrating}}));
  EXPECT_TRUE(platform::PriorityLog().empty());  // runs at normal priority
}

}  // namespace
