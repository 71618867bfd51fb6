#include "AnswerFaults.h"

#include "Protocol.h"

namespace quillon {

const std::vector<std::uint8_t>& AnswerFaults::Noise() {
  static const std::vector<std::uint8_t> noise{0x00, 0xFF, 0x55, protocol::kStartMark, 0xFF, 0x7F, 0x13,
                                               protocol::kStartMark, 0x02, 0x00, 0x88};
  return noise;
}

std::vector<std::uint8_t> AnswerFaults::Apply(std::vector<std::uint8_t> answer) {
  if (answer.empty()) return answer;
  ++count_;
  if (Every(settings_.dropEvery, count_)) return {};
  if (Every(settings_.corruptEvery, count_) && answer.size() > 3) {
    // A byte after the length, so that the damage shows in the CRC at once; which one moves on
    // from answer to answer.
    const std::size_t span = answer.size() - 3;
    answer[3 + (count_ * 7) % span] ^= 0x5A;
  }
  if (Every(settings_.noiseEvery, count_)) answer.insert(answer.begin(), Noise().begin(), Noise().end());
  return answer;
}

}  // namespace quillon
