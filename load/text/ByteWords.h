#pragma once
// Bytes looked at eight at a time in one machine word: the text files search and copy every
// byte of a load, most of them in runs without a line end.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon::byte_words {

static_assert(std::endian::native == std::endian::little, "the first byte in memory is the lowest of a word");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;

inline std::uint64_t Load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

inline std::uint64_t Load4(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// The `n` bytes at `at` (1 to 8) as the lowest bytes of a word, the bytes above them zero: the
// end of a text read as a word without reading past it. Overlapping loads, not a loop.
inline std::uint64_t LoadUpTo8(const char* at, std::size_t n) {
  if (n == 8) return Load8(at);
  if (n >= 4) return Load4(at) | Load4(at + n - 4) << (8 * (n - 4));
  const auto byte = [at](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// The high bit of the first byte of `word` (in memory order) that is `byte`, and maybe of later
// bytes; 0 when none is. Bits above the lowest may be set wrongly, the lowest never is, and a
// zero byte never matches a byte that is not zero.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char byte) {
  const std::uint64_t v = word ^ (kOnes * byte);
  return (v - kOnes) & ~v & (kOnes << 7);
}

// The place (0 to 7) of the byte whose high bit is the lowest set bit of `mask`.
inline int FirstMarked(std::uint64_t mask) { return std::countr_zero(mask) / 8; }

// The bytes of `word` in the opposite order: the first in memory becomes the highest. Compilers
// make one instruction of it.
constexpr std::uint64_t ReversedBytes(std::uint64_t word) {
  word = (word & 0x00FF00FF00FF00FFull) << 8 | ((word >> 8) & 0x00FF00FF00FF00FFull);
  word = (word & 0x0000FFFF0000FFFFull) << 16 | ((word >> 16) & 0x0000FFFF0000FFFFull);
  return word << 32 | word >> 32;
}

}  // namespace quillon::byte_words
