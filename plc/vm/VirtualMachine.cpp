/*
 * Holds the machine's state and its accessors outside the run loop. Loading code decodes it once
 * into steps_ and logic_, and Reset clears the program state. BitIndex maps each area and number
 * to one checked cell of cells_, and word access packs sixteen one-byte cells into a uint16_t and
 * back without looping over bits.
 */
#include "VirtualMachine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quillon {

using namespace vm;

// A one-byte ret makes every scan end at once until real code is loaded.
VirtualMachine::VirtualMachine() { LoadCode({VirtualMachine::kRet}); }

void VirtualMachine::LoadCode(std::vector<std::uint8_t> code) {
  code_ = std::move(code);
  // Clearing these before steps_ is rebuilt keeps a trap or opened run recorded against the old
  // steps from being put back into the new ones.
  trapArmed_ = false;
  runOpened_ = false;
  steps_ = DecodeSteps(code_);
  logic_ = FindLogicRuns(steps_);
}

void VirtualMachine::Reset() {
  // Inputs come first in cells_, so starting at kOutputBase keeps them while clearing every other
  // bit, all previous-scan values (the inputs' too) and the run stack cells.
  std::fill(cells_.begin() + kOutputBase, cells_.end(), std::uint8_t{0});
  timers_.fill(0);
  bytes_.fill(0);
  words_.fill(0);
  stackSize_ = 0;
  errors_ = 0;
  executed_ = 0;
}

std::size_t VirtualMachine::BitCount(BitArea area) {
  switch (area) {
    case BitArea::kInput:
      return kInputs;
    case BitArea::kOutput:
      return kOutputs;
    case BitArea::kMarker:
      return kMarkers;
    case BitArea::kTimerInput:
    case BitArea::kTimerOutput:
      return kTimers;
  }
  return 0;
}

std::size_t VirtualMachine::BitIndex(BitArea area, std::size_t n) {
  // The check comes first so a number past its area throws instead of reaching the next area, e.g.
  // marker 1024 would otherwise be timer input 0.
  if (n >= BitCount(area)) throw std::out_of_range("bit number outside its area");
  switch (area) {
    case BitArea::kInput:
      return kInputBase + n;
    case BitArea::kOutput:
      return kOutputBase + n;
    case BitArea::kMarker:
      return kMarkerBase + n;
    case BitArea::kTimerInput:
      return kTimerInputBase + n;
    case BitArea::kTimerOutput:
      return kTimerOutputBase + n;
  }
  return 0;
}

bool VirtualMachine::Bit(BitArea area, std::size_t n) const { return cells_[BitIndex(area, n)] != 0; }

void VirtualMachine::SetBit(BitArea area, std::size_t n, bool value) { cells_[BitIndex(area, n)] = value ? 1 : 0; }

// A bit's previous value sits kPreviousBase cells after the bit itself.
bool VirtualMachine::PreviousBit(BitArea area, std::size_t n) const { return cells_[kPreviousBase + BitIndex(area, n)] != 0; }

namespace {

// Sixteen bits kept a byte each (0 or 1) as one word, and back: eight at a time through a 64-bit
// multiply, which gathers the low bit of every byte into one byte (each byte's bit lands on its
// own place, and no two products overlap, so nothing carries).
std::uint16_t PackWord(const std::uint8_t* bits) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, bits, 8);
  std::memcpy(&high, bits + 8, 8);
  constexpr std::uint64_t kGather = 0x0102040810204080ull;
  // With bits[0] and bits[9] set, the low product yields 0x01 and the high one 0x02, so the word
  // is 0x0201.
  return static_cast<std::uint16_t>(((low * kGather) >> 56) | (((high * kGather) >> 56) << 8));
}

void UnpackWord(std::uint16_t word, std::uint8_t* bits) {
  constexpr std::uint64_t kSpread = 0x0101010101010101ull;
  constexpr std::uint64_t kSelect = 0x8040201008040201ull;
  // Each byte keeps its own bit of the spread byte; adding 0x7F carries it into the byte's top bit.
  const auto expand = [](std::uint64_t byte) {
    // The multiply copies the byte into all eight bytes, and kSelect keeps only bit i in byte i.
    const std::uint64_t selected = (byte * kSpread) & kSelect;
    // A selected byte is at most 0x80, and 0x80 + 0x7F = 0xFF, so nothing carries into the next
    // byte; word 0x0005 sets bits[0] and bits[2] only.
    return ((selected + 0x7F7F7F7F7F7F7F7Full) >> 7) & kSpread;
  };
  const std::uint64_t low = expand(word & 0xFFu);
  const std::uint64_t high = expand(word >> 8);
  std::memcpy(bits, &low, 8);
  std::memcpy(bits + 8, &high, 8);
}

}  // namespace

std::uint16_t VirtualMachine::Word(BitArea area, std::size_t word) const {
  // Markers give 64 words, the other areas 16.
  if (word >= BitCount(area) / 16) throw std::out_of_range("word outside its area");
  return PackWord(&cells_[BitIndex(area, word * 16)]);
}

void VirtualMachine::SetWord(BitArea area, std::size_t word, std::uint16_t value) {
  if (word >= BitCount(area) / 16) throw std::out_of_range("word outside its area");
  UnpackWord(value, &cells_[BitIndex(area, word * 16)]);
}

void VirtualMachine::ReadWords(BitArea area, std::uint16_t* words) const {
  const std::uint8_t* bits = &cells_[BitIndex(area, 0)];
  for (std::size_t word = 0; word < BitCount(area) / 16; ++word) words[word] = PackWord(bits + 16 * word);
}

void VirtualMachine::WriteWords(BitArea area, const std::uint16_t* words) {
  std::uint8_t* bits = &cells_[BitIndex(area, 0)];
  for (std::size_t word = 0; word < BitCount(area) / 16; ++word) UnpackWord(words[word], bits + 16 * word);
}

// at() throws std::out_of_range past the array, as the bit accessors do.
std::uint16_t VirtualMachine::TimerValue(std::size_t n) const { return timers_.at(n); }
void VirtualMachine::SetTimerValue(std::size_t n, std::uint16_t value) { timers_.at(n) = value; }
std::uint8_t VirtualMachine::ByteRegister(std::size_t n) const { return bytes_.at(n); }
void VirtualMachine::SetByteRegister(std::size_t n, std::uint8_t value) { bytes_.at(n) = value; }
std::uint16_t VirtualMachine::WordRegister(std::size_t n) const { return words_.at(n); }
void VirtualMachine::SetWordRegister(std::size_t n, std::uint16_t value) { words_.at(n) = value; }

}  // namespace quillon
