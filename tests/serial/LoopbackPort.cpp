/*
 * Fakes a serial link in memory. Write feeds bytes to a frame reader and queues the responder's
 * answer to each whole frame. Read hands over the queue and empties it. Setting goneAfter puts the
 * port in a lasting gone state and drops any queued answer.
 */
#include "LoopbackPort.h"

namespace quillon::test {

SerialPort::OpenResult LoopbackPort::Open(const std::filesystem::path& device, std::uint32_t rate) {
  device_ = device;
  rate_ = rate;
  open_ = openResult == OpenResult::kOpened;
  return openResult;
}

SerialPort::IoResult LoopbackPort::Write(std::span<const std::uint8_t> bytes, Clock::time_point) {
  if (!open_ || gone_) return IoResult::kGone;
  written_ += bytes.size();
  reader_.Feed(bytes);
  protocol::Frame frame;
  while (reader_.Next(frame)) {
    ++requests_;
    // Requests are counted from 1, so a goneAfter of 3 answers two requests and leaves the third
    // and all later ones unanswered.
    if (goneAfter && requests_ >= *goneAfter) {
      gone_ = true;
      inbox_.clear();
      break;
    }
    const std::vector<std::uint8_t> answer = responder_(frame);
    inbox_.insert(inbox_.end(), answer.begin(), answer.end());
  }
  return IoResult::kDone;
}

SerialPort::IoResult LoopbackPort::Read(std::vector<std::uint8_t>& into, Clock::time_point) {
  if (!open_ || gone_) return IoResult::kGone;
  if (inbox_.empty()) return IoResult::kTimedOut;
  read_ += inbox_.size();
  into.insert(into.end(), inbox_.begin(), inbox_.end());
  inbox_.clear();
  return IoResult::kDone;
}

}  // namespace quillon::test
