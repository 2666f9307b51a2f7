// The calibrating window's model and the steps around the timing measurements that the
// user sees: the window shown while the user-interface thread is busy measuring, and the
// five-second timing test of the options dialog with its warning and beeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "hw/timing.h"

namespace app {

// The small borderless window shown while the user-interface thread is busy measuring.
class TCalibratingForm {
 public:
  static constexpr const char* kCalibratingText = "  Calibrating... Please Wait!  ";
  static constexpr const char* kTestingText = "     Testing... Please Wait!     ";
  static constexpr int kClientWidth = 166;
  static constexpr int kClientHeight = 41;

  const std::string& Text() const { return text_; }
  bool Visible() const { return visible_; }
  void SetText(const std::string& text);
  void Show();  // shows and paints at once
  void Hide();
  // The view (or a test) is told of every change, so it can paint before the busy loop.
  std::function<void(const TCalibratingForm&)> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(*this);
  }
  std::string text_ = kCalibratingText;
  bool visible_ = false;
};

// The one calibrating window of the program, created hidden at start-up.
TCalibratingForm& CalibratingForm();

// hw::CalibrateTiming with the calibrating window shown for its duration.
bool CalibrateWithWindow(uint16_t port, uint32_t& delay, uint32_t& cycleTime,
                         std::chrono::milliseconds tickLimit = hw::kClockTickLimit,
                         std::string* reason = nullptr);

// The five-second timing test of the options dialog: `delayText` is what the delay
// field holds. The user times the interval between the two beeps.
inline constexpr const char* kTimingTestText =
    "This test have to be 5 seconds exactly,\rotherwise the calibration is not correct!";
void RunTimingTest(const std::string& delayText);

}  // namespace app
