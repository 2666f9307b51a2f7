// A calibrated bench with the status and message windows shown as the program shows them,
// under a stand-in main window; the status window's final text does not wait.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>

#include "framework/ui/status_views.h"
#include "support/bench_fixture.h"

namespace testing_support {

class StatusViewsBenchTest : public CalibratedBenchTest {
 protected:
  void SetUp() override {
    CalibratedBenchTest::SetUp();
    main = std::make_unique<QWidget>();
    views = framework::ui::InstallStatusViews(main.get());
    views.Status->SetCloseWait(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    main.reset();
    CalibratedBenchTest::TearDown();
  }

  std::unique_ptr<QWidget> main;
  framework::ui::TStatusViews views;
};

}  // namespace testing_support
