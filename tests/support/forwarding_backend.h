// A port back end that passes everything to a bench the test keeps, and says whether it
// is a real adapter (real time) or a simulation: the program then treats the bench as
// that kind of hardware.
#pragma once

#include <cstdint>
#include <string>

#include "hw/io_backend.h"
#include "sim/bench.h"

namespace testing_support {

// Counts the writes that reach an adapter port (anything but the CMOS clock's ports).
class TForwardingBackend final : public hw::TIoBackend {
 public:
  TForwardingBackend(sim::TBench& bench, bool realTime, int& adapterWrites)
      : bench_(bench), realTime_(realTime), writes_(adapterWrites) {}
  const char* Name() const override { return realTime_ ? "adapter" : "simulation"; }
  uint8_t In(uint16_t port) override { return bench_.In(port); }
  void Out(uint16_t port, uint8_t value) override {
    if (port != 0x70 && port != 0x71) ++writes_;
    bench_.Out(port, value);
  }
  void OutWord(uint16_t port, uint16_t value) override {
    ++writes_;
    bench_.OutWord(port, value);
  }
  void DelayLoop(uint32_t cycles) override { bench_.DelayLoop(cycles); }
  int32_t OpenPortFile(const std::string& name, std::string* reason) override {
    return bench_.OpenPortFile(name, reason);
  }
  void ClosePortFile(int32_t handle) override { bench_.ClosePortFile(handle); }
  bool GetCommState(int32_t h, hw::TCommState& s) override { return bench_.GetCommState(h, s); }
  bool SetCommState(int32_t h, const hw::TCommState& s) override {
    return bench_.SetCommState(h, s);
  }
  bool UsesRealTime() const override { return realTime_; }

 private:
  sim::TBench& bench_;
  bool realTime_;
  int& writes_;
};

}  // namespace testing_support
