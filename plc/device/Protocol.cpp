/*
 * Builds and parses the protocol's byte forms: frames with their CRC-16, the connect answer, and
 * the blocks of the compact exchange. FrameReader gathers received bytes with Feed and hands out
 * checked frames with Next, skipping noise one byte at a time. AreaReferences keeps one reference
 * image per area. Encode and Decode turn images into blocks against those references, and Take
 * makes an image the new reference; both ends call Take after an exchange so that their references
 * stay equal. All multi-byte numbers go through PutU16 and GetU16 and are little-endian.
 */
#include "Protocol.h"

#include <algorithm>
#include <stdexcept>

namespace quillon::protocol {

// Each word is two bytes, and bits outside kAreasKnown add nothing. For example, kAreaTimers with
// 10 timers gives 20 bytes.
std::size_t AreaBytes(std::uint8_t mask, std::size_t timers) {
  std::size_t bytes = 0;
  if ((mask & kAreaInputs) != 0) bytes += 2 * kImageWords;
  if ((mask & kAreaOutputs) != 0) bytes += 2 * kImageWords;
  if ((mask & kAreaMarkers) != 0) bytes += 2 * kMarkerWords;
  if ((mask & kAreaTimers) != 0) bytes += 2 * timers;
  return bytes;
}

// Takes a single area bit; a combined mask matches no case and gives 0.
std::size_t AreaWords(std::uint8_t area, std::size_t timers) {
  switch (area) {
    case kAreaInputs:
    case kAreaOutputs: return kImageWords;
    case kAreaMarkers: return kMarkerWords;
    case kAreaTimers: return timers;
    default: return 0;
  }
}

// Sizes each reference to its area and fills it with zeros. Clearing held_ makes Decode refuse
// changes until Take is called.
void AreaReferences::Reset(std::size_t timers) {
  timers_ = timers;
  held_ = 0;
  for (std::size_t i = 0; i < std::size(kAreaOrder); ++i) words_[i].assign(AreaWords(kAreaOrder[i], timers), 0);
}

// `image` must hold the words of the areas of `mask` in kAreaOrder; `at` walks through it, and
// areas outside the mask take none of its words.
void AreaReferences::Encode(std::uint8_t mask, std::uint8_t against, std::span<const std::uint16_t> image,
                            std::vector<std::uint8_t>& out) const {
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kAreaOrder); ++i) {
    const std::uint8_t area = kAreaOrder[i];
    if ((mask & area) == 0) continue;
    const std::size_t count = AreaWords(area, timers_);
    const std::span<const std::uint16_t> words = image.subspan(at, count);
    at += count;
    std::size_t changed = 0;
    if ((against & held_ & area) != 0) {
      for (std::size_t word = 0; word < count; ++word) changed += words[word] != words_[i][word] ? 1 : 0;
    }
    // A pair takes three bytes, a whole word two: the changes travel only while they are shorter
    // (which also keeps their number below the mark of a whole area).
    if ((against & held_ & area) != 0 && 3 * changed < 2 * count) {
      // For a timer area of 10 words (20 bytes whole), 6 changes take 18 bytes and travel as
      // pairs, while 7 changes take 21 and the area goes whole.
      out.push_back(static_cast<std::uint8_t>(changed));
      for (std::size_t word = 0; word < count; ++word) {
        if (words[word] == words_[i][word]) continue;
        out.push_back(static_cast<std::uint8_t>(word));
        PutU16(out, words[word]);
      }
    } else {
      out.push_back(kWholeArea);
      for (std::uint16_t word : words) PutU16(out, word);
    }
  }
}

// `image` is cleared first and is left partly built on any failure.
AreaReferences::Decoding AreaReferences::Decode(std::uint8_t mask, std::span<const std::uint8_t> blocks,
                                                std::vector<std::uint16_t>& image) const {
  image.clear();
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kAreaOrder); ++i) {
    const std::uint8_t area = kAreaOrder[i];
    if ((mask & area) == 0) continue;
    const std::size_t count = AreaWords(area, timers_);
    if (at >= blocks.size()) return Decoding::kMalformed;
    const std::uint8_t head = blocks[at++];
    if (head == kWholeArea) {
      // Cannot underflow: the check above left `at` at most equal to the size.
      if (blocks.size() - at < 2 * count) return Decoding::kMalformed;
      for (std::size_t word = 0; word < count; ++word, at += 2) image.push_back(GetU16(blocks, at));
      continue;
    }
    if (blocks.size() - at < 3 * std::size_t{head}) return Decoding::kMalformed;
    const std::size_t first = image.size();
    // Starts from the reference and overwrites only the named words. The pairs are checked for
    // form before held_ is asked, so a damaged block reports kMalformed even when its reference is
    // not held.
    image.insert(image.end(), words_[i].begin(), words_[i].end());
    // The indexes rise, so that no word is named twice.
    std::size_t next = 0;
    for (std::size_t pair = 0; pair < head; ++pair, at += 3) {
      const std::size_t word = blocks[at];
      if (word < next || word >= count) return Decoding::kMalformed;
      next = word + 1;
      image[first + word] = GetU16(blocks, at + 1);
    }
    // No changes at all still name the reference: without it the image is unknown.
    if ((held_ & area) == 0) return Decoding::kUnknownReference;
  }
  // Bytes left over after the last area make the whole payload malformed.
  return at == blocks.size() ? Decoding::kDone : Decoding::kMalformed;
}

// Copies as many words as Reset gave each area, so `image` must be at least that long for the
// areas of `mask`.
void AreaReferences::Take(std::uint8_t mask, std::span<const std::uint16_t> image) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kAreaOrder); ++i) {
    const std::uint8_t area = kAreaOrder[i];
    if ((mask & area) == 0) continue;
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at), words_[i].size(), words_[i].begin());
    at += words_[i].size();
    held_ |= area;
  }
}

// The whole form plus one head byte per area. Encode sends changes only when they are shorter than
// the whole area, so no block exceeds this; 10 timers give 21 bytes.
std::size_t AreaReferences::LargestBlocks(std::uint8_t mask, std::size_t timers) {
  std::size_t bytes = AreaBytes(mask, timers);
  for (std::uint8_t area : kAreaOrder) bytes += (mask & area) != 0 ? 1 : 0;
  return bytes;
}

// Feeds each word low byte first into one running CRC, so the result equals Crc16 of the image's
// little-endian bytes.
std::uint16_t ImageCheck(std::span<const std::uint16_t> image) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint16_t word : image) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
    crc = Crc16(bytes, crc);
  }
  return crc;
}

namespace {

// With a 3-byte head and a 4-byte magic, the offsets are magic 3, version 7, date 8, counts 11,
// code size 14 and chunk 16. The assert ties 16 + 2 to the 18 bytes of a whole answer.
constexpr std::size_t kMagicAt = kAnswerHead;
constexpr std::size_t kVersionAt = kMagicAt + sizeof kMagic;
constexpr std::size_t kDateAt = kVersionAt + 1;
constexpr std::size_t kCountsAt = kDateAt + 3;  // inputs, outputs, timers
constexpr std::size_t kCodeSizeAt = kCountsAt + 3;
constexpr std::size_t kChunkAt = kCodeSizeAt + 2;
static_assert(kChunkAt + 2 == kConnectAnswerBytes);

}  // namespace

// Only the payload; the caller still wraps it with EncodeFrame.
std::vector<std::uint8_t> EncodeConnectAnswer(const ConnectAnswer& answer) {
  std::vector<std::uint8_t> payload{answer.status};
  PutU16(payload, answer.flags);
  payload.insert(payload.end(), std::begin(kMagic), std::end(kMagic));
  payload.push_back(answer.version);
  payload.insert(payload.end(), std::begin(answer.date), std::end(answer.date));
  payload.push_back(answer.inputs);
  payload.push_back(answer.outputs);
  payload.push_back(answer.timers);
  PutU16(payload, answer.codeSize);
  PutU16(payload, answer.chunk);
  return payload;
}

// Needs at least 8 bytes for the magic and version. An answer of any other length is still
// identified, but its date, counts, code size and chunk are left untouched.
ConnectReading DecodeConnectAnswer(std::span<const std::uint8_t> payload, ConnectAnswer& answer) {
  if (payload.size() < kVersionAt + 1 ||
      !std::equal(std::begin(kMagic), std::end(kMagic), payload.begin() + kMagicAt)) {
    return ConnectReading::kForeign;
  }
  answer.status = payload[0];
  answer.flags = GetU16(payload, 1);
  answer.version = payload[kVersionAt];
  if (payload.size() != kConnectAnswerBytes) return ConnectReading::kIdentified;
  std::copy_n(payload.begin() + kDateAt, 3, answer.date);
  answer.inputs = payload[kCountsAt];
  answer.outputs = payload[kCountsAt + 1];
  answer.timers = payload[kCountsAt + 2];
  answer.codeSize = GetU16(payload, kCodeSizeAt);
  answer.chunk = GetU16(payload, kChunkAt);
  return ConnectReading::kWhole;
}

// Shifts most significant bit first. The `crc` argument lets calls continue one running check, as
// ImageCheck does.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned>(byte) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// The CRC covers everything after the start mark. An empty payload gives a 7-byte frame, and a
// payload over kMaxPayload throws instead of being cut.
std::vector<std::uint8_t> EncodeFrame(std::uint8_t command, std::uint8_t sequence,
                                      std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxPayload) throw std::length_error("frame payload too long");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kFrameOverhead + payload.size());
  bytes.push_back(kStartMark);
  PutU16(bytes, static_cast<std::uint16_t>(payload.size()));
  bytes.push_back(command);
  bytes.push_back(sequence);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  PutU16(bytes, Crc16(std::span<const std::uint8_t>(bytes).subspan(1)));
  return bytes;
}

// Erasing only here means the payload of the frame just returned by Next stays in the buffer until
// the next Feed.
void FrameReader::Feed(std::span<const std::uint8_t> bytes) {
  // Keep the buffer small: what has been read is dropped before new bytes come in.
  if (position_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void FrameReader::Skip(std::size_t count) {
  position_ += count;
  skipped_ += count;
}

// Needs 3 bytes to read the length. A bad length or CRC skips only the start mark, so a true frame
// beginning inside the false one is still found.
bool FrameReader::Next(Frame& frame) {
  for (;;) {
    const auto start = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), buffer_.end(), kStartMark);
    // With no start mark found, `start` is the end, so every waiting byte is counted as skipped.
    Skip(static_cast<std::size_t>(start - buffer_.begin()) - position_);
    const std::size_t available = buffer_.size() - position_;
    if (available < 3) return false;
    const std::span<const std::uint8_t> data(buffer_.data() + position_, available);
    const std::size_t length = GetU16(data, 1);
    if (length > kMaxPayload) {
      Skip(1);
      continue;
    }
    const std::size_t total = kFrameOverhead + length;
    if (available < total) return false;
    if (Crc16(data.subspan(1, kHeaderBytes - 1 + length)) != GetU16(data, kHeaderBytes + length)) {
      Skip(1);
      continue;
    }
    frame.command = data[3];
    frame.sequence = data[4];
    frame.payload.assign(data.begin() + kHeaderBytes, data.begin() + static_cast<std::ptrdiff_t>(kHeaderBytes + length));
    position_ += total;
    return true;
  }
}

// Skips one byte; the next Next searches onward from there.
void FrameReader::DropPartial() {
  if (position_ < buffer_.size()) Skip(1);
}

void FrameReader::Clear() {
  buffer_.clear();
  position_ = 0;
}

// Low byte first, matching GetU16.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace quillon::protocol
