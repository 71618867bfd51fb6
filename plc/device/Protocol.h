#pragma once
// The serial protocol between the controller access library and a controller: frames, their
// check sums, the commands and their payloads. Shared by the library's serial link and by the
// virtual controller plc-sim; docs/protocol.md describes it for firmware authors.
//
// A frame on the wire, numbers little-endian:
//   start mark (0xA5) | length (2, payload bytes) | command | sequence | payload | CRC-16 (2)
// The CRC-16 covers length, command, sequence and payload.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "ControllerDefaults.h"

namespace quillon::protocol {

inline constexpr std::uint8_t kStartMark = 0xA5;
inline constexpr std::size_t kHeaderBytes = 5;  // start mark, length, command, sequence
inline constexpr std::size_t kCheckBytes = 2;
inline constexpr std::size_t kFrameOverhead = kHeaderBytes + kCheckBytes;
inline constexpr std::size_t kMaxPayload = 1024;

inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::uint8_t kMagic[4] = {'Q', 'P', 'L', 'C'};

// Commands of requests. An answer carries the command of its request with kAnswerBit set.
enum Command : std::uint8_t {
  kConnect = 0x01,
  kClose = 0x02,
  kRelease = 0x03,
  kProgramBegin = 0x04,
  kProgramData = 0x05,
  kProgramCommit = 0x06,
  kReset = 0x07,
  kScan = 0x08,
  kWriteAreas = 0x09,
  kReadAreas = 0x0A,
  // The compact form of the exchange, which a device need not speak: the host asks with kForms
  // right after connect and uses the other two only when the device agreed.
  kForms = 0x0B,
  kWriteChanges = 0x0C,
  kReadChanges = 0x0D,
};
inline constexpr std::uint8_t kAnswerBit = 0x80;

// The first byte of every answer's payload.
enum Status : std::uint8_t {
  kDone = 0,
  kUnknownCommand = 1,
  kBadRequest = 2,         // wrong payload length or value
  kNoSession = 3,          // a command other than connect outside a session
  kVersionRefused = 4,     // connect with a protocol version the device does not speak
  kProgramTooLarge = 5,    // program begin with a size above the code memory
  kTransferOutOfOrder = 6, // data or commit without a transfer, or data at another offset
  kTransferIncomplete = 7, // commit before every byte arrived
  kChecksumMismatch = 8,   // commit of an image whose CRC-32 differs from the announced one
  kStoreFailed = 9,        // the device could not keep the new program
  kUnknownReference = 10,  // changes against an image the device does not hold
};

// Areas of the exchange commands, as in the library's exchange mask.
inline constexpr std::uint8_t kAreaInputs = 1;
inline constexpr std::uint8_t kAreaOutputs = 2;
inline constexpr std::uint8_t kAreaMarkers = 4;
inline constexpr std::uint8_t kAreaTimers = 8;
inline constexpr std::uint8_t kAreasKnown = 0x0F;
inline constexpr std::size_t kImageWords = quillon::kInputWords;   // inputs, outputs: 256 bits each
inline constexpr std::size_t kMarkerWords = quillon::kMarkerWords;  // markers: 1024 bits
static_assert(quillon::kOutputWords == kImageWords);

// Bytes of the areas of `mask` in the order inputs, outputs, markers, timers.
std::size_t AreaBytes(std::uint8_t mask, std::size_t timers);
// Words of one area (one of the kArea bits).
std::size_t AreaWords(std::uint8_t area, std::size_t timers);
inline constexpr std::uint8_t kAreaOrder[] = {kAreaInputs, kAreaOutputs, kAreaMarkers, kAreaTimers};

// Payload sizes.
inline constexpr std::size_t kAnswerHead = 3;  // status, VM error flags
inline constexpr std::size_t kConnectRequestBytes = 5;   // magic, version
inline constexpr std::size_t kConnectAnswerBytes = 18;   // see ConnectAnswer
inline constexpr std::size_t kProgramBeginBytes = 6;     // size, CRC-32
inline constexpr std::size_t kProgramDataHead = 2;       // offset
// The most program bytes one data frame can carry: a device announces up to this and the host
// sends chunks as large as announced, so that a whole code memory of 8 KB travels in 9 chunks.
inline constexpr std::size_t kLargestChunk = kMaxPayload - kProgramDataHead;

// The answer to connect. Its payload, numbers little-endian:
//    0      status           kDone, or kVersionRefused for a version the device does not speak
//    1-2    VM error flags   (the head of every answer)
//    3-6    magic "QPLC"
//    7      protocol version the device speaks
//    8-10   firmware date    day, month, year
//   11      inputs
//   12      outputs
//   13      timers
//   14-15   code size        bytes of program memory
//   16-17   chunk            the largest program chunk the device takes
// The identity and the version come right after the head and before anything that may change
// between versions, so that a reader can name a device of another version as such whatever the
// rest of its answer looks like.
struct ConnectAnswer {
  std::uint8_t status = kDone;
  std::uint16_t flags = 0;
  std::uint8_t version = kVersion;
  std::uint8_t date[3] = {};
  std::uint8_t inputs = 0;
  std::uint8_t outputs = 0;
  std::uint8_t timers = 0;
  std::uint16_t codeSize = 0;
  std::uint16_t chunk = 0;
};

std::vector<std::uint8_t> EncodeConnectAnswer(const ConnectAnswer& answer);

// How much of a connect answer's payload could be read.
enum class ConnectReading {
  kForeign,     // too short for the identity, or another magic: no controller of this protocol
  kIdentified,  // magic, status, flags and version read; the length is not that of a whole answer
  kWhole,       // every field read
};
ConnectReading DecodeConnectAnswer(std::span<const std::uint8_t> payload, ConnectAnswer& answer);

// The forms of the exchange that kForms agrees on: its request carries those the host speaks,
// its answer those of them the device will use.
inline constexpr std::uint8_t kFormChanges = 0x01;  // kWriteChanges and kReadChanges
inline constexpr std::size_t kFormsBytes = 1;
inline constexpr std::size_t kReadChangesBytes = 2;  // mask, areas whose reference the host holds
inline constexpr std::size_t kImageCheckBytes = 2;
// A block of the compact form starts with the number of changed words that follow as (index,
// value) pairs, or with this mark for the whole area.
inline constexpr std::uint8_t kWholeArea = 0xFF;

// The images of the compact form. Both ends keep, for each area, its image as the last compact
// exchange of the session left it (the reference); a block then carries only the words that
// differ from it. An image is the words of the areas of a mask one after the other, in the order
// of kAreaOrder, as the first form's payload lays them out.
class AreaReferences {
 public:
  AreaReferences() { Reset(0); }
  // Forgets every reference; the timer area has `timers` words from now on.
  void Reset(std::size_t timers);
  void Forget() { held_ = 0; }
  // The areas whose reference is held.
  std::uint8_t Held() const { return held_; }

  // Appends the blocks of `image` (the areas of `mask`): the areas of `against` whose reference
  // is held as their changes, where that is shorter, the others whole.
  void Encode(std::uint8_t mask, std::uint8_t against, std::span<const std::uint16_t> image,
              std::vector<std::uint8_t>& out) const;
  enum class Decoding { kDone, kMalformed, kUnknownReference };
  // The image of the areas of `mask` from their blocks, which must fill `blocks` exactly;
  // kUnknownReference when a block carries changes against a reference that is not held.
  Decoding Decode(std::uint8_t mask, std::span<const std::uint8_t> blocks, std::vector<std::uint16_t>& image) const;
  // Makes `image` (the areas of `mask`) their reference.
  void Take(std::uint8_t mask, std::span<const std::uint16_t> image);

  // The most bytes that the blocks of `mask` can take.
  static std::size_t LargestBlocks(std::uint8_t mask, std::size_t timers);

 private:
  std::size_t timers_ = 0;
  std::vector<std::uint16_t> words_[std::size(kAreaOrder)];
  std::uint8_t held_ = 0;
};

// The check of a compact exchange's image: the CRC-16 of its bytes as the first form carries
// them, so that the receiver knows the image it built from its reference is the sender's.
std::uint16_t ImageCheck(std::span<const std::uint16_t> image);

// CRC-16/IBM-3740 (also called CCITT-FALSE): polynomial 0x1021, initial 0xFFFF, not reflected,
// no final XOR. "123456789" gives 0x29B1.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xFFFF);
// CRC-32/ISO-HDLC (as zlib): reflected polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF.
// "123456789" gives 0xCBF43926.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

struct Frame {
  std::uint8_t command = 0;
  std::uint8_t sequence = 0;
  std::vector<std::uint8_t> payload;
};

// The bytes of a frame. The payload must not exceed kMaxPayload.
std::vector<std::uint8_t> EncodeFrame(std::uint8_t command, std::uint8_t sequence,
                                      std::span<const std::uint8_t> payload);
inline std::vector<std::uint8_t> EncodeFrame(const Frame& frame) {
  return EncodeFrame(frame.command, frame.sequence, frame.payload);
}

// Finds frames in a stream of bytes. Bytes before a start mark are noise; a start mark whose
// length is too large or whose CRC does not match was noise too: the reader skips that one byte
// and looks again at what follows, so it finds the next frame even inside damaged data.
class FrameReader {
 public:
  void Feed(std::span<const std::uint8_t> bytes);
  // The next whole frame with a good CRC; false when more bytes are needed.
  bool Next(Frame& frame);
  // Whether bytes are waiting that may still become a frame.
  bool Pending() const { return position_ < buffer_.size(); }
  // Gives up the frame that has begun: its start mark is skipped and the bytes after it are
  // looked at again. For a receiver whose frame stopped arriving.
  void DropPartial();
  // Bytes skipped as noise or damaged frames so far.
  std::size_t Skipped() const { return skipped_; }
  void Clear();

 private:
  void Skip(std::size_t count);

  std::vector<std::uint8_t> buffer_;
  std::size_t position_ = 0;
  std::size_t skipped_ = 0;
};

// Little-endian numbers in payloads.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace quillon::protocol
