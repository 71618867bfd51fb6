#pragma once
// An auto-reset event: Signal() leaves at most one pending wake-up, however often it is called
// before a Wait() takes it, so ticks that come while the waiter is busy never queue up.
#include <condition_variable>
#include <mutex>

namespace quillon {

class AutoResetEvent {
 public:
  void Signal() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      signalled_ = true;
    }
    condition_.notify_one();
  }

  // Waits until signalled and takes the signal.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;
};

}  // namespace quillon
