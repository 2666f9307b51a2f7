// Arbitrary text through the script compiler: it must neither crash nor hang, whatever it
// gets (nesting beyond the compiler's limit is a compile error, not a deep recursion).
// Programs that compile are also loaded, and run with small limits and a bounded time, so
// that the byte code and the machine see the same inputs.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "script/engine/engine.h"

using namespace script::engine;

namespace {

// One thread for the whole run stops a script that loops after a few milliseconds (a
// thread per input would cost more than most inputs take).
class TWatchdog {
 public:
  TWatchdog() : thread_([this] { Loop(); }) {}
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      quit_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  void Arm(TExecutor* exec) {
    std::lock_guard<std::mutex> lock(mu_);
    exec_ = exec;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    cv_.notify_one();
  }
  void Disarm() {
    std::lock_guard<std::mutex> lock(mu_);
    exec_ = nullptr;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!quit_) {
      if (!exec_) {
        cv_.wait(lock);
        continue;
      }
      if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && exec_ &&
          std::chrono::steady_clock::now() >= deadline_) {
        exec_->Stop();
        exec_ = nullptr;
      }
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  TExecutor* exec_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  bool quit_ = false;
  std::thread thread_;
};

TWatchdog& Watchdog() {
  static TWatchdog dog;
  return dog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TCompiler comp;
  comp.SetUnitCallback([](TCompiler& c, const std::string& unit) {
    if (unit != "SYSTEM") {
      c.ReportError("Unknown unit");
      return false;
    }
    c.AddRoutine("procedure AddMsgDebug(const S: string);");
    c.AddRoutine("function ReadByteI2C(Address: Word; var Data: Byte): Boolean;");
    return true;
  });
  if (!comp.Compile(text)) return 0;
  for (const auto& m : comp.Messages()) (void)m.ToString();
  std::string code;
  if (!comp.GetByteCode(code)) __builtin_trap();
  TExecutor exec;
  exec.BindFunction("ADDMSGDEBUG", TCallShape{false, {false}},
                    [](THostCall& h) { (void)h.Str(0); });
  exec.BindFunction("READBYTEI2C", TCallShape{true, {false, true}}, [](THostCall& h) {
    h.SetInt(1, h.Int(0));
    h.ResultBool(true);
  });
  if (exec.LoadByteCode(code) != 0) __builtin_trap();
  exec.SetLimits(1 << 16, 200);
  Watchdog().Arm(&exec);
  exec.Run();
  Watchdog().Disarm();
  return 0;
}
