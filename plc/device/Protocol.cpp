#include "Protocol.h"

#include <algorithm>
#include <stdexcept>

namespace quillon::protocol {

std::size_t AreaBytes(std::uint8_t mask, std::size_t timers) {
  std::size_t bytes = 0;
  if ((mask & kAreaInputs) != 0) bytes += 2 * kImageWords;
  if ((mask & kAreaOutputs) != 0) bytes += 2 * kImageWords;
  if ((mask & kAreaMarkers) != 0) bytes += 2 * kMarkerWords;
  if ((mask & kAreaTimers) != 0) bytes += 2 * timers;
  return bytes;
}

namespace {

constexpr std::size_t kMagicAt = kAnswerHead;
constexpr std::size_t kVersionAt = kMagicAt + sizeof kMagic;
constexpr std::size_t kDateAt = kVersionAt + 1;
constexpr std::size_t kCountsAt = kDateAt + 3;  // inputs, outputs, timers
constexpr std::size_t kCodeSizeAt = kCountsAt + 3;
constexpr std::size_t kChunkAt = kCodeSizeAt + 2;
static_assert(kChunkAt + 2 == kConnectAnswerBytes);

}  // namespace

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

bool FrameReader::Next(Frame& frame) {
  for (;;) {
    const auto start = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), buffer_.end(), kStartMark);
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

void FrameReader::DropPartial() {
  if (position_ < buffer_.size()) Skip(1);
}

void FrameReader::Clear() {
  buffer_.clear();
  position_ = 0;
}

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
