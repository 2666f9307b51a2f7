#include "hw/io.h"

#include "platform/priority.h"

namespace hw {

namespace {

// A back end with nothing behind it: the bus floats high, writes vanish, no port opens.
class TNullBackend final : public TIoBackend {
 public:
  const char* Name() const override { return "none"; }
  uint8_t In(uint16_t) override { return 0xFF; }
  void Out(uint16_t, uint8_t) override {}
  void OutWord(uint16_t, uint16_t) override {}
  void DelayLoop(uint32_t) override {}
  int32_t OpenPortFile(const std::string&, std::string* reason) override {
    if (reason) *reason = "no port back end is active";
    return -1;
  }
  void ClosePortFile(int32_t) override {}
  bool GetCommState(int32_t, TCommState&) override { return false; }
  bool SetCommState(int32_t, const TCommState&) override { return false; }
  bool UsesRealTime() const override { return false; }
};

TNullBackend g_null;
std::atomic<TIoBackend*> g_backend{&g_null};
TPortState g_state;

}  // namespace

TPortState& Ports() { return g_state; }

TIoBackend& Io() { return *g_backend.load(std::memory_order_relaxed); }

void SetIoBackend(TIoBackend* backend) {
  if (!backend) backend = &g_null;
  g_backend.store(backend, std::memory_order_relaxed);
  platform::EnableSystemPriorities(backend->UsesRealTime());
}

}  // namespace hw
