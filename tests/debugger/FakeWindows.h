#pragma once
// The debugger's windows for tests: controls as plain values, every request written into a log
// in order, and the dialog thread's queue, which the test runs by hand (the test's own thread
// is the dialog thread).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "DebuggerWindows.h"
#include "WideText.h"

namespace quillon::test {

class FakeWindows : public DebuggerWindows {
 public:
  void ShowMessage(const std::wstring& caption, const std::wstring& text, MessageIcon icon) override {
    Log("message " + ToUtf8(caption) + (icon == MessageIcon::Error ? " (error): " : " (warning): ") + ToUtf8(text));
    if (onMessage) onMessage();
  }
  bool AskYesNo(const std::wstring& caption, const std::wstring& text) override {
    Log("question " + ToUtf8(caption) + ": " + ToUtf8(text));
    if (onQuestion) onQuestion();
    return answerYes;
  }
  void EnableControl(int id, bool enabled) override { this->enabled[id] = enabled; }
  void SetReadOnly(int id, bool readOnly) override { this->readOnly[id] = readOnly; }
  void FocusControl(int id) override { Log("focus " + std::to_string(id)); }
  std::wstring ControlText(int id) override { return texts[id]; }
  void SetControlText(int id, const std::wstring& text) override { texts[id] = text; }
  bool IsChecked(int id) override { return checked[id]; }
  void SetChecked(int id, bool value) override { checked[id] = value; }
  int Selection(int id) override { return selection.count(id) != 0 ? selection[id] : -1; }
  void SetSelection(int id, int index) override { selection[id] = index; }
  void SetRowCount(int listId, int count) override {
    rows[listId] = count;
    Log("rows " + std::to_string(listId) + " " + std::to_string(count));
  }
  void SetInputLampCount(int count, bool manual) override {
    inputLamps = count;
    Log("input lamps " + std::to_string(count) + (manual ? " manual" : ""));
  }
  void SetOutputLampCount(int count) override {
    outputLamps = count;
    Log("output lamps " + std::to_string(count));
  }
  void UpdateLamps() override {
    ++lampUpdates;
    if (onUpdateLamps) onUpdateLamps();
  }
  void StartPollTimer() override {
    timerRunning = true;
    Log("timer start");
  }
  void StopPollTimer() override {
    timerRunning = false;
    Log("timer stop");
  }
  void BringToTop() override { Log("top"); }

  void PostToDialog(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> guard(queueMutex_);
      queue_.push_back(std::move(task));
    }
    queued_.notify_all();
  }

  // Runs queued tasks on this thread until `done` holds; false when it did not within `limit`.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(queueMutex_);
        if (!queued_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return done();
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
    return true;
  }

  // Runs what is queued now and what that queues in turn, without waiting for more.
  void PumpQueued() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> guard(queueMutex_);
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  void Log(const std::string& line) { log.push_back(line); }
  bool Logged(const std::string& line) const {
    for (const std::string& entry : log) {
      if (entry == line) return true;
    }
    return false;
  }

  std::map<int, std::wstring> texts;
  std::map<int, bool> enabled, readOnly, checked;
  std::map<int, int> selection;
  std::map<int, int> rows;
  int inputLamps = 0, outputLamps = 0, lampUpdates = 0;
  bool timerRunning = false;
  bool answerYes = true;
  std::function<void()> onQuestion;
  std::function<void()> onMessage;  // what happens while a message box is open
  std::function<void()> onUpdateLamps;  // what the lamp windows do at a refresh
  std::vector<std::string> log;

 private:
  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace quillon::test
