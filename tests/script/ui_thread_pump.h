// The test thread as the program's UI thread: work that other threads hand to
// platform::RunOnUiThread is queued, and runs here while the test pumps, as a GUI's event
// loop would run it. The posting thread waits until its work has run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/app_hooks.h"

namespace script_test {

class TUiThreadPump {
 public:
  TUiThreadPump() : ui_(std::this_thread::get_id()) {
    platform::SetUiThreadInvoker([this](const std::function<void()>& work) { Invoke(work); });
  }
  ~TUiThreadPump() { platform::SetUiThreadInvoker(nullptr); }
  TUiThreadPump(const TUiThreadPump&) = delete;
  TUiThreadPump& operator=(const TUiThreadPump&) = delete;

  // Runs posted work on this thread until `done` holds (checked after every item).
  template <class Pred>
  void RunUntil(Pred done) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done()) {
      if (queue_.empty()) {
        posted_.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
      TItem* item = queue_.front();
      queue_.pop_front();
      lock.unlock();
      try {
        (*item->work)();
      } catch (...) {
        item->error = std::current_exception();
      }
      lock.lock();
      item->done = true;
      ran_.notify_all();
    }
  }

  std::thread::id UiThread() const { return ui_; }

 private:
  struct TItem {
    const std::function<void()>* work;
    bool done = false;
    std::exception_ptr error;
  };

  void Invoke(const std::function<void()>& work) {
    if (std::this_thread::get_id() == ui_) {
      work();
      return;
    }
    TItem item{&work, false, nullptr};
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&item);
    posted_.notify_all();
    ran_.wait(lock, [&] { return item.done; });
    if (item.error) std::rethrow_exception(item.error);
  }

  std::thread::id ui_;
  std::mutex mutex_;
  std::condition_variable posted_, ran_;
  std::deque<TItem*> queue_;
};

}  // namespace script_test
