#pragma once
// Stands in for the controller access library in the debugger's tests: every call is written
// into a log (from whichever thread makes it), a call can be made to fail, and an exchange can
// be held at a gate to see what the other thread does meanwhile.
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "ControllerLibrary.h"

namespace quillon::test {

class RecordingLibrary : public ControllerLibrary {
 public:
  std::int32_t Connect(ControllerRecord& record, std::int32_t mode, std::int32_t port, std::int32_t rate) override {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back("connect " + std::to_string(mode) + " " + std::to_string(port) + " " + std::to_string(rate));
    presetInputs = record.inputs;
    presetOutputs = record.outputs;
    presetTimers = record.timers;
    presetCodeSize = record.code_size;
    if (failing_ == "connect") return Fail();
    record.date[0] = date[0];
    record.date[1] = date[1];
    record.date[2] = date[2];
    if (inputs >= 0) record.inputs = static_cast<std::uint8_t>(inputs);
    if (outputs >= 0) record.outputs = static_cast<std::uint8_t>(outputs);
    if (timers >= 0) record.timers = static_cast<std::uint8_t>(timers);
    return 1;
  }
  std::int32_t Close(ControllerRecord&) override { return Record("close"); }
  std::int32_t ErrorText(ControllerRecord&, wchar_t* buffer, std::int32_t capacity) override {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back("error text " + std::to_string(capacity));
    std::wcsncpy(buffer, error.c_str(), static_cast<std::size_t>(capacity) - 1);
    return 1;
  }
  std::int32_t Program(ControllerRecord&) override { return Record("program"); }
  std::int32_t Reset(ControllerRecord&) override { return Record("reset"); }
  std::int32_t Scan(ControllerRecord& record) override {
    record.error_flags = flagsAfterScan;
    return Record("scan");
  }
  std::int32_t Exchange(ControllerRecord& record, std::int32_t mask, std::int32_t direction) override {
    const std::string call = direction == kDirectionWrite ? "write " + std::to_string(mask)
                                                          : "read " + std::to_string(mask);
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_) {
      calls_.push_back(call + " held");
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !held_; });
      --waiting_;
    }
    if (direction == kDirectionRead && (mask & kAreaOutputs) && record.output_image != nullptr) {
      record.output_image[0] = outputWord;
    }
    calls_.push_back(call);
    changed_.notify_all();
    return failing_ == call ? Fail() : 1;
  }
  std::int32_t Release(ControllerRecord&) override { return Record("release"); }

  // The call (as it appears in the log) that fails from now on.
  void FailOn(const std::string& call) {
    std::lock_guard<std::mutex> guard(mutex_);
    failing_ = call;
  }
  // Exchanges wait at the gate while it is held.
  void HoldExchanges(bool hold) {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = hold;
    changed_.notify_all();
  }
  // Waits until an exchange waits at the gate.
  void WaitForHeldExchange() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  // Waits until the log has at least `count` calls.
  void WaitForCalls(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return calls_.size() >= count; });
  }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
  }
  // The calls from `from` on, joined with ", ".
  std::string CallsFrom(std::size_t from) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string joined;
    for (std::size_t i = from; i < calls_.size(); ++i) joined += (joined.empty() ? "" : ", ") + calls_[i];
    return joined;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.clear();
  }

  // What the target reports at connect; -1 keeps what the caller preset.
  std::uint8_t date[3] = {5, 3, 12};
  int inputs = -1, outputs = -1, timers = -1;
  std::uint16_t outputWord = 0;     // what a read of the outputs gives in word 0
  std::uint16_t flagsAfterScan = 0; // the error flags a scan leaves
  std::wstring error = L"Контроллер на COM3 не отвечает.";
  int presetInputs = -1, presetOutputs = -1, presetTimers = -1, presetCodeSize = -1;

 private:
  std::int32_t Record(const std::string& call) {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(call);
    changed_.notify_all();
    return failing_ == call ? Fail() : 1;
  }
  std::int32_t Fail() { return 0; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::string failing_;
  bool held_ = false;
  int waiting_ = 0;
};

}  // namespace quillon::test
