// The device side of the serial protocol: a virtual controller fed requests built from the
// input (well-formed ones, wrong ones, damaged bytes and noise between them), as plc-sim feeds
// it from the line. Every frame read must encode back to its bytes, and every request must get
// exactly one well-formed answer of its own command and sequence number.
#include <algorithm>
#include <array>

#include "FuzzSupport.h"
#include "Protocol.h"
#include "VirtualController.h"

namespace {

namespace p = quillon::protocol;
using Bytes = std::vector<std::uint8_t>;

// The payload of a request for `command`: mostly one of the right shape, sometimes a wrong one.
Bytes RequestPayload(std::uint8_t command, quillon::fuzz::Choices& choices, std::size_t timers) {
  Bytes payload;
  const std::uint8_t shape = choices.Byte();
  // One shape value in eight (7) ignores the command and sends 0 to kMaxPayload raw input bytes;
  // the other shape values below pick which field of a request of the right shape is made wrong.
  if (shape % 8 == 7) return choices.Bytes(choices.Below(p::kMaxPayload + 1));
  switch (command) {
    case p::kConnect:
      payload.assign(std::begin(p::kMagic), std::end(p::kMagic));
      // Shape 6 puts an input byte in place of the version, which may or may not equal kVersion.
      payload.push_back(shape % 8 == 6 ? choices.Byte() : p::kVersion);
      break;
    case p::kProgramBegin: {
      // The length and CRC-32 are computed from up to 63 input bytes that are never sent; shape 5
      // puts an input word in place of the length and shape 4 one in place of the check.
      const Bytes program = choices.Bytes(choices.Below(64));
      p::PutU16(payload, shape % 8 == 5 ? choices.Word() : static_cast<std::uint16_t>(program.size()));
      p::PutU32(payload, shape % 8 == 4 ? choices.Word() : p::Crc32(program));
      break;
    }
    case p::kProgramData: {
      // A 16-bit number from 0 to 79, then up to 63 data bytes.
      p::PutU16(payload, static_cast<std::uint16_t>(choices.Below(80)));
      const Bytes data = choices.Bytes(choices.Below(64));
      payload.insert(payload.end(), data.begin(), data.end());
      break;
    }
    case p::kWriteAreas: {
      const std::uint8_t mask = static_cast<std::uint8_t>(choices.Below(16));
      payload.push_back(mask);
      const Bytes data = choices.Bytes(p::AreaBytes(mask, timers));
      payload.insert(payload.end(), data.begin(), data.end());
      // Padding with zeros keeps the length at exactly 1 + AreaBytes(mask, timers) when the input
      // runs out: with 3 bytes left and 10 wanted, the 4 bytes so far become 11.
      payload.resize(1 + p::AreaBytes(mask, timers), 0);
      break;
    }
    case p::kReadAreas:
      // Shape 3 lets the mask be any byte, so bits above the low four, which no other shape sets,
      // get sent too.
      payload.push_back(static_cast<std::uint8_t>(choices.Below(shape % 8 == 3 ? 256 : 16)));
      break;
    case p::kForms:
      payload.push_back(choices.Byte());
      break;
    case p::kWriteChanges: {
      // Blocks of changes against what the controller may or may not hold, with a check that is
      // right or not.
      const std::uint8_t mask = static_cast<std::uint8_t>(choices.Below(16));
      payload.push_back(mask);
      p::PutU16(payload, choices.Word());
      for (std::uint8_t area : p::kAreaOrder) {
        if ((mask & area) == 0) continue;
        const std::size_t words = p::AreaWords(area, timers);
        // An even input byte sends the area whole, shorter than 2 * words bytes if the input runs
        // out; an odd one sends 0 to 3 pairs of index and value.
        if (choices.Byte() % 2 == 0) {
          payload.push_back(p::kWholeArea);
          const Bytes data = choices.Bytes(2 * words);
          payload.insert(payload.end(), data.begin(), data.end());
        } else {
          const std::size_t count = choices.Below(4);
          payload.push_back(static_cast<std::uint8_t>(count));
          for (std::size_t pair = 0; pair < count; ++pair) {
            // Indexes run from 0 to words inclusive, so one index just past the area can be sent.
            payload.push_back(static_cast<std::uint8_t>(choices.Below(words + 1)));
            p::PutU16(payload, choices.Word());
          }
        }
      }
      break;
    }
    case p::kReadChanges:
      payload.push_back(static_cast<std::uint8_t>(choices.Below(16)));
      payload.push_back(static_cast<std::uint8_t>(choices.Below(16)));
      break;
    // Any other command, unknown ones and those with the answer bit among them, gets an empty
    // payload.
    default:
      break;
  }
  return payload;
}

void RequireAnswer(const p::Frame& request, const Bytes& answer, std::size_t timers) {
  using quillon::fuzz::Require;
  // A request that already carries the answer bit must get no bytes back at all.
  if ((request.command & p::kAnswerBit) != 0) {
    Require(answer.empty(), "an answer was answered");
    return;
  }
  p::FrameReader reader;
  reader.Feed(answer);
  p::Frame frame;
  Require(reader.Next(frame), "an answer is no frame");
  // The answer must be one frame exactly: nothing left in the reader and no bytes skipped before
  // it.
  Require(!reader.Pending() && reader.Skipped() == 0, "an answer carries more than its frame");
  Require(p::EncodeFrame(frame) == answer, "an answer does not encode back to its bytes");
  Require(frame.command == (request.command | p::kAnswerBit), "an answer names another command");
  Require(frame.sequence == request.sequence, "an answer carries another sequence number");
  Require(frame.payload.size() >= p::kAnswerHead, "an answer lacks its head");
  const std::uint8_t status = frame.payload[0];
  // Statuses are checked by their order, kUnknownReference being the highest one allowed.
  Require(status <= p::kUnknownReference, "an answer carries an unknown status");
  if (request.command == p::kConnect && (status == p::kDone || status == p::kVersionRefused)) {
    p::ConnectAnswer decoded;
    Require(p::DecodeConnectAnswer(frame.payload, decoded) == p::ConnectReading::kWhole,
            "a connect answer cannot be read whole");
  } else if (request.command == p::kReadAreas && status == p::kDone) {
    // A repeated request gets the answer of the first one, which names its own areas.
    Require(frame.payload.size() > p::kAnswerHead, "a read answer names no areas");
    const std::uint8_t mask = frame.payload[p::kAnswerHead];
    Require((mask & ~p::kAreasKnown) == 0, "a read answer names unknown areas");
    Require(frame.payload.size() == p::kAnswerHead + 1 + p::AreaBytes(mask, timers),
            "a read answer has the wrong length");
  } else if (request.command == p::kForms && status == p::kDone) {
    Require(frame.payload.size() == p::kAnswerHead + p::kFormsBytes, "a forms answer has the wrong length");
    Require((frame.payload[p::kAnswerHead] & ~p::kFormChanges) == 0, "a forms answer agrees on unknown forms");
  } else if (request.command == p::kReadChanges && status == p::kDone) {
    Require(frame.payload.size() >= p::kAnswerHead + 1 + p::kImageCheckBytes, "a read answer lacks its check");
    const std::uint8_t mask = frame.payload[p::kAnswerHead];
    Require((mask & ~p::kAreasKnown) == 0, "a read answer names unknown areas");
    // Whole areas can be read by anyone; what a block of changes builds on only its host knows.
    p::AreaReferences none;
    // Decoding against references that were only reset may stop short of kDone without a fault,
    // but must never report kMalformed; when it does reach kDone, the 16-bit word right after the
    // mask must be ImageCheck of the decoded image.
    none.Reset(timers);
    std::vector<std::uint16_t> image;
    const std::span<const std::uint8_t> blocks(frame.payload.begin() + p::kAnswerHead + 1 + p::kImageCheckBytes,
                                               frame.payload.end());
    const p::AreaReferences::Decoding decoding = none.Decode(mask, blocks, image);
    Require(decoding != p::AreaReferences::Decoding::kMalformed, "a read answer's blocks cannot be read");
    Require(decoding != p::AreaReferences::Decoding::kDone ||
                p::ImageCheck(image) == p::GetU16(frame.payload, p::kAnswerHead + 1),
            "a read answer's check is not its image's");
  } else {
    // Every other answer, refusals of the commands above included, must be the head alone.
    Require(frame.payload.size() == p::kAnswerHead, "an answer is longer than its head");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  fuzz::Choices choices(data, size);
  ControllerSettings settings;
  // The controller's settings come first from the input; an empty input gives 0 timers, a code
  // size of 1 and a chunk of 1.
  settings.timers = choices.Byte();
  settings.codeSize = static_cast<std::uint16_t>(1 + choices.Below(600));
  settings.chunk = static_cast<std::uint16_t>(1 + choices.Below(300));
  // The callback ignores its bytes and returns keeps, which is false when this input byte is a
  // multiple of 4.
  const bool keeps = choices.Byte() % 4 != 0;
  VirtualController controller(settings, {}, [keeps](std::span<const std::uint8_t>) { return keeps; });

  p::FrameReader line;
  std::uint8_t sequence = 0;
  // At most 64 steps, and none once the input is used up.
  for (int step = 0; step < 64 && !choices.Empty(); ++step) {
    const std::uint8_t kind = choices.Byte();
    Bytes bytes;
    bool intact = true;
    // The low four bits of kind choose the step: 15 noise, 14 an arbitrary command byte, 13 a
    // repeated sequence number, 12 one flipped bit, 11 dropping the reader's partial frame first,
    // 10 a controller cycle afterwards; every other value sends an undamaged frame of command 1 to
    // 13.
    if (kind % 16 == 15) {
      bytes = choices.Bytes(choices.Below(40));  // noise on the line
      intact = false;
    } else {
      std::uint8_t command = static_cast<std::uint8_t>(1 + choices.Below(13));
      if (kind % 16 == 14) command = choices.Byte();
      // sequence is a byte, so it wraps from 255 to 0.
      if (kind % 16 != 13) ++sequence;  // else a repeated request
      const Bytes payload = RequestPayload(command, choices, settings.timers);
      // A payload over kMaxPayload is not sent; the step ends without feeding anything.
      if (payload.size() > p::kMaxPayload) continue;
      bytes = p::EncodeFrame(command, sequence, payload);
      if (kind % 16 == 12) {
        // One bit of one byte anywhere in the frame is flipped, so the reader may refuse the frame
        // or read something else from it.
        bytes[choices.Below(bytes.size())] ^= static_cast<std::uint8_t>(1u << choices.Below(8));
        intact = false;
      }
    }
    if (kind % 16 == 11) line.DropPartial();

    // The line hands the bytes over in pieces of any size.
    std::size_t at = 0;
    while (at < bytes.size()) {
      // A piece has 1 to bytes.size() bytes, cut to what remains: a 10-byte frame for which Below
      // gives 3 is fed as 4 bytes, then the other 6 in further pieces.
      const std::size_t piece = std::min(bytes.size() - at, 1 + choices.Below(bytes.size()));
      line.Feed(std::span<const std::uint8_t>(bytes).subspan(at, piece));
      at += piece;
      p::Frame request;
      while (line.Next(request)) {
        // Encoding back is checked only for an undamaged frame fed to its last byte with nothing
        // pending in the reader; any other frame read, from damage or leftovers, is still answered
        // and its answer checked.
        if (intact && at == bytes.size() && !line.Pending()) {
          fuzz::Require(p::EncodeFrame(request) == bytes, "a frame does not encode back to its bytes");
        }
        RequireAnswer(request, controller.Handle(request), settings.timers);
      }
    }
    // The cycle runs only after every piece of this step has been fed and answered.
    if (kind % 16 == 10) controller.RunCycle();
  }
  return 0;
}
