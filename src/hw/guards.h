// Scoped priority and adapter power: any way out of a command or a range operation (an
// early return, an exception) restores normal priority and runs the power-off.
#pragma once

#include "hw/ports.h"

namespace hw {

enum class TPriorityLevel { Realtime, High };

class TPriorityGuard {
 public:
  explicit TPriorityGuard(TPriorityLevel level = TPriorityLevel::Realtime) {
    if (level == TPriorityLevel::Realtime)
      SetRealtimePriority();
    else
      SetHighPriority();
  }
  ~TPriorityGuard() { SetNormalPriority(); }
  TPriorityGuard(const TPriorityGuard&) = delete;
  TPriorityGuard& operator=(const TPriorityGuard&) = delete;
};

// PowerOn at construction (with its 200 ms), PowerOff (with its 400 ms) at the end of the
// scope unless Keep() was called.
class TPowerGuard {
 public:
  TPowerGuard() { PowerOn(); }
  ~TPowerGuard() {
    if (!keep_) PowerOff();
  }
  void Keep() { keep_ = true; }
  TPowerGuard(const TPowerGuard&) = delete;
  TPowerGuard& operator=(const TPowerGuard&) = delete;

 private:
  bool keep_ = false;
};

}  // namespace hw
