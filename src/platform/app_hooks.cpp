#include "platform/app_hooks.h"

namespace platform {

namespace {
std::function<void()>& Handler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void ProcessMessages() {
  if (auto& h = Handler()) h();
}

void SetProcessMessagesHandler(std::function<void()> handler) { Handler() = std::move(handler); }

}  // namespace platform

namespace platform {

namespace {
std::function<void(const std::function<void()>&)>& Invoker() {
  static std::function<void(const std::function<void()>&)> invoker;
  return invoker;
}
}  // namespace

void RunOnUiThread(const std::function<void()>& work) {
  if (auto& invoke = Invoker()) {
    invoke(work);
  } else {
    work();
  }
}

void SetUiThreadInvoker(std::function<void(const std::function<void()>&)> invoker) {
  Invoker() = std::move(invoker);
}

}  // namespace platform

namespace platform {

namespace {
std::function<void(const std::string&)>& StopButtonRun() {
  static std::function<void(const std::string&)> handler;
  return handler;
}
}  // namespace

void BeforeStopButtonRun(const std::string& device) {
  if (auto& h = StopButtonRun()) h(device);
}

void SetStopButtonRunHandler(std::function<void(const std::string&)> handler) {
  StopButtonRun() = std::move(handler);
}

}  // namespace platform
