#pragma once
// The image lock: a mutex that one side waits for without limit and the other only for a while.
// Built from a plain mutex and a condition variable rather than std::timed_mutex, whose timed
// wait goes through a system call that ThreadSanitizer does not follow; so the threaded tests
// see the real ordering. Meets the standard's TimedLockable requirements.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillon {

class ImageLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    released_.wait(guard, [this] { return !held_; });
    held_ = true;
  }

  bool try_lock() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (held_) return false;
    held_ = true;
    return true;
  }

  template <typename Rep, typename Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& limit) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!released_.wait_for(guard, limit, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }

  template <typename Clock, typename Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!released_.wait_until(guard, deadline, [this] { return !held_; })) return false;
    held_ = true;
    return true;
  }

  void unlock() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      held_ = false;
    }
    released_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

}  // namespace quillon
