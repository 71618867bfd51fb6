#pragma once
// Faults of the line for tests: plc-sim can be told to lose every k-th answer, to damage it, or
// to send noise before it. Answers are counted from 1, repeated answers included.
#include <cstdint>
#include <vector>

namespace quillon {

struct FaultSettings {
  unsigned dropEvery = 0;     // 0: never
  unsigned corruptEvery = 0;  // one byte after the start mark changed
  unsigned noiseEvery = 0;    // noise, with false start marks, before the answer
};

class AnswerFaults {
 public:
  explicit AnswerFaults(FaultSettings settings) : settings_(settings) {}

  // The bytes that go on the wire for the next answer: none when it is lost.
  std::vector<std::uint8_t> Apply(std::vector<std::uint8_t> answer);

  // The noise sent before an answer: stray bytes, a start mark with an impossible length and one
  // with a length that makes the reader take the real answer's first bytes for its own.
  static const std::vector<std::uint8_t>& Noise();

 private:
  static bool Every(unsigned every, unsigned count) { return every != 0 && count % every == 0; }

  FaultSettings settings_;
  unsigned count_ = 0;
};

}  // namespace quillon
