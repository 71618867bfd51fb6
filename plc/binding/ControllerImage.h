#pragma once
// The controller image: a program's copy of the target's inputs, outputs, markers and timer
// values, which the library reads and writes through the addresses in the controller record.
// In a bit image, bit i is bit i mod 16 of word i / 16.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ControllerDefaults.h"
#include "ControllerRecord.h"

namespace quillon {

// kInputWords, kOutputWords, kMarkerWords and kBitsPerWord: ControllerDefaults.h.
inline constexpr unsigned kMarkerCount = kMarkerWords * kBitsPerWord;

inline bool GetImageBit(const std::uint16_t* words, unsigned bit) {
  return ((words[bit / kBitsPerWord] >> (bit % kBitsPerWord)) & 1u) != 0;
}

inline void SetImageBit(std::uint16_t* words, unsigned bit, bool value) {
  const auto mask = static_cast<std::uint16_t>(1u << (bit % kBitsPerWord));
  std::uint16_t& word = words[bit / kBitsPerWord];
  word = static_cast<std::uint16_t>(value ? word | mask : word & ~mask);
}

// The four blocks of one connection, zeroed; the timer block has one word per timer.
struct ControllerImage {
  std::array<std::uint16_t, kInputWords> inputs{};
  std::array<std::uint16_t, kOutputWords> outputs{};
  std::array<std::uint16_t, kMarkerWords> markers{};
  std::vector<std::uint16_t> timers;

  explicit ControllerImage(std::size_t timerCount = 0) : timers(timerCount, 0) {}

  // Stores the blocks' addresses in `record` (no timer block without timers); the image must
  // outlive the record's use of them.
  void Attach(::plc_record& record) {
    record.input_image = inputs.data();
    record.output_image = outputs.data();
    record.marker_image = markers.data();
    record.timer_values = timers.empty() ? nullptr : timers.data();
  }
};

}  // namespace quillon
