#pragma once
// Room for the text of one instruction's lines, built in place and written at once: a stage
// writes a few short lines per instruction, and a write per piece would cost more than the piece.
#include <cstddef>
#include <string>

namespace quillon {

class LineRoom {
 public:
  // At least `size` bytes to write into, valid until the next call; the room only grows.
  char* Get(std::size_t size) {
    if (room_.size() < size) room_.resize(size);
    return room_.data();
  }
  // The text from the start of the room up to `end`.
  std::string_view Text(const char* end) const {
    return std::string_view(room_.data(), static_cast<std::size_t>(end - room_.data()));
  }

 private:
  std::string room_;
};

}  // namespace quillon
