/*
 * Carries out the serial protocol's requests on the machine held by core_. Handle replays the last
 * answer for a repeated command and sequence number; otherwise Execute looks the command up in a
 * table. Each table row says whether the command needs a session, whether it belongs to a program
 * transfer and whether it is part of the compact form, and names the handler to call. Each handler
 * checks its payload's size before changing any state, and every answer starts with Head's status
 * byte and the machine's error flags. A program arrives as ProgramBegin, in-order ProgramData
 * chunks and ProgramCommit; any other command in between discards the staged image.
 */
#include "VirtualController.h"

#include <algorithm>
#include <iterator>

namespace quillon {

namespace p = protocol;

VirtualController::VirtualController(ControllerSettings settings, std::vector<std::uint8_t> program, Keeper keep)
    : settings_(settings), keep_(std::move(keep)), program_(std::move(program)) {
  // The machine starts from the stored program within the configured code memory.
  core_.PowerOn(program_, settings_.codeSize);
}

void VirtualController::RunCycle() {
  // Scans only while the program runs on its own; the Scan command scans whether or not it does.
  if (running_) core_.Machine().Scan();
}

// Inputs and outputs are limited to the configured counts, and other areas to the machine's own
// bit count. A bit that does not exist reads false, and writes to it are ignored.
bool VirtualController::Exists(BitArea area, std::size_t n) const {
  switch (area) {
    case BitArea::kInput: return n < settings_.inputs;
    case BitArea::kOutput: return n < settings_.outputs;
    default: return n < VirtualMachine::BitCount(area);
  }
}

bool VirtualController::ReadBit(BitArea area, std::size_t n) const {
  return Exists(area, n) && core_.Machine().Bit(area, n);
}

void VirtualController::WriteBit(BitArea area, std::size_t n, bool value) {
  if (Exists(area, n)) core_.Machine().SetBit(area, n, value);
}

std::uint16_t VirtualController::TimerValue(std::size_t n) const {
  // Timers beyond the configured count read 0.
  return n < settings_.timers ? core_.Machine().TimerValue(n) : 0;
}

// Status byte followed by the machine's error flags as one 16-bit value: 3 bytes in all.
VirtualController::Bytes VirtualController::Head(std::uint8_t status) const {
  std::vector<std::uint8_t> payload{status};
  p::PutU16(payload, core_.Machine().ErrorFlags());
  return payload;
}

std::vector<std::uint8_t> VirtualController::Handle(const p::Frame& request) {
  // A frame that already carries the answer bit gets no bytes back.
  if ((request.command & p::kAnswerBit) != 0) return {};
  // The same command with the same sequence as the last answered request returns the stored answer
  // without executing again, so a repeated Scan does not scan twice. Connect is always executed.
  if (answered_ && request.command != p::kConnect && request.command == lastCommand_ &&
      request.sequence == lastSequence_) {
    return lastAnswer_;
  }
  const std::vector<std::uint8_t> payload = Execute(request);
  // The answer echoes the command with the answer bit set, and the request's sequence number.
  lastAnswer_ = p::EncodeFrame(static_cast<std::uint8_t>(request.command | p::kAnswerBit), request.sequence, payload);
  lastCommand_ = request.command;
  lastSequence_ = request.sequence;
  answered_ = true;
  return lastAnswer_;
}

// One row of the command table; the handler is a member pointer that Execute calls on this
// controller.
struct VirtualController::CommandRow {
  p::Command command;
  bool needsSession;  // outside a session it is answered kNoSession
  bool ofTransfer;    // a transfer goes on through it; any other request ends the transfer
  bool compact;       // of the compact form: unknown to a controller that does not speak it
  Bytes (VirtualController::*handler)(const Bytes& data);
};

const VirtualController::CommandRow* VirtualController::FindCommand(std::uint8_t command) {
  // clang-format off
  static constexpr CommandRow kCommands[] = {
    // command           session transfer compact handler
    {p::kConnect,        false,  false,   false,  &VirtualController::Connect},        // opens a session if it speaks the version; stops the program
    {p::kClose,          true,   false,   false,  &VirtualController::Close},          // ends the session; the program runs on its own
    {p::kRelease,        true,   false,   false,  &VirtualController::Release},        // ends the session; the program stays stopped
    {p::kProgramBegin,   true,   false,   false,  &VirtualController::ProgramBegin},   // starts a transfer: the image's size and CRC-32
    {p::kProgramData,    true,   true,    false,  &VirtualController::ProgramData},    // the transfer's next chunk
    {p::kProgramCommit,  true,   true,    false,  &VirtualController::ProgramCommit},  // keeps the whole image and runs it from now on
    {p::kReset,          true,   false,   false,  &VirtualController::Reset},          // resets the program state
    {p::kScan,           true,   false,   false,  &VirtualController::Scan},           // one program cycle
    {p::kWriteAreas,     true,   false,   false,  &VirtualController::WriteAreas},     // takes the areas of the mask
    {p::kReadAreas,      true,   false,   false,  &VirtualController::ReadAreas},      // answers with the areas of the mask
    {p::kForms,          true,   false,   true,   &VirtualController::Forms},          // says which forms of the exchange it uses
    {p::kWriteChanges,   true,   false,   true,   &VirtualController::WriteChanges},   // takes the areas, as changes or whole
    {p::kReadChanges,    true,   false,   true,   &VirtualController::ReadChanges},    // answers with the areas, as changes or whole
  };
  // clang-format on
  static_assert(
      [] {
        // Runs at compile time, so two rows for one command stop the build.
        for (std::size_t i = 0; i < std::size(kCommands); ++i) {
          for (std::size_t j = 0; j < i; ++j) {
            if (kCommands[i].command == kCommands[j].command) return false;
          }
        }
        return true;
      }(),
      "two rows claim one command");
  // A linear search by the command field; a command absent from the table gives null.
  const auto row = std::ranges::find(kCommands, command, &CommandRow::command);
  return row == std::end(kCommands) ? nullptr : row;
}

VirtualController::Bytes VirtualController::Execute(const p::Frame& request) {
  const CommandRow* row = FindCommand(request.command);
  // With the compact form switched off, its commands are answered as unknown.
  if (row != nullptr && row->compact && !settings_.changes) row = nullptr;
  // A transfer goes on only with its own commands; anything else ends it, the old program kept.
  if (row == nullptr || !row->ofTransfer) {
    transferring_ = false;
    staged_.clear();
  }
  if (row == nullptr) return Head(p::kUnknownCommand);
  // Checked after the transfer reset, so a sessionless request still ends a transfer.
  if (row->needsSession && !session_) return Head(p::kNoSession);
  return (this->*row->handler)(request.payload);
}

VirtualController::Bytes VirtualController::Connect(const Bytes& data) {
  // The payload must be exactly kConnectRequestBytes long and begin with kMagic; byte 4 carries
  // the version.
  if (data.size() != p::kConnectRequestBytes || !std::equal(std::begin(p::kMagic), std::end(p::kMagic), data.begin())) {
    return Head(p::kBadRequest);
  }
  // A version that is not spoken still gets the controller's description, but no session is opened
  // and running_ is left as it was.
  const bool spoken = data[4] == p::kVersion;
  if (spoken) {
    session_ = true;
    running_ = false;
    // The change references start afresh for the configured timer count.
    references_.Reset(settings_.timers);
  }
  p::ConnectAnswer answer;
  answer.status = spoken ? p::kDone : p::kVersionRefused;
  answer.flags = core_.Machine().ErrorFlags();
  std::copy(settings_.date.begin(), settings_.date.end(), answer.date);
  answer.inputs = settings_.inputs;
  answer.outputs = settings_.outputs;
  answer.timers = settings_.timers;
  answer.codeSize = settings_.codeSize;
  answer.chunk = settings_.chunk;
  return p::EncodeConnectAnswer(answer);
}

VirtualController::Bytes VirtualController::Close(const Bytes& data) { return EndSession(data, true); }

VirtualController::Bytes VirtualController::Release(const Bytes& data) { return EndSession(data, false); }

// Close lets the program run on its own and Release leaves it stopped; both forget the references.
VirtualController::Bytes VirtualController::EndSession(const Bytes& data, bool run) {
  if (!data.empty()) return Head(p::kBadRequest);
  session_ = false;
  running_ = run;
  references_.Forget();
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::ProgramBegin(const Bytes& data) {
  if (data.size() != p::kProgramBeginBytes) return Head(p::kBadRequest);
  // The size is read from offset 0 and the CRC-32 from offset 2. The staging area is zero-filled
  // to that size.
  const std::size_t size = p::GetU16(data, 0);
  if (size == 0) return Head(p::kBadRequest);
  if (size > settings_.codeSize) return Head(p::kProgramTooLarge);
  staged_.assign(size, 0);
  received_ = 0;
  checksum_ = p::GetU32(data, 2);
  transferring_ = true;
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::ProgramData(const Bytes& data) {
  // A chunk that is refused ends the transfer: the old program stays.
  const bool fits = data.size() > p::kProgramDataHead && data.size() - p::kProgramDataHead <= settings_.chunk;
  const std::size_t offset = fits ? p::GetU16(data, 0) : 0;
  const std::size_t length = fits ? data.size() - p::kProgramDataHead : 0;
  // The offset must equal the bytes received so far. With 64-byte chunks, the second chunk must
  // say offset 64, and no chunk may run past the announced size.
  if (!fits || !transferring_ || offset != received_ || offset + length > staged_.size()) {
    transferring_ = false;
    staged_.clear();
    return Head(fits ? p::kTransferOutOfOrder : p::kBadRequest);
  }
  std::copy(data.begin() + p::kProgramDataHead, data.end(), staged_.begin() + static_cast<std::ptrdiff_t>(offset));
  received_ += length;
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::ProgramCommit(const Bytes& data) {
  const bool wasTransferring = transferring_;
  // The transfer ends before any check, so even a refused commit needs a new ProgramBegin.
  transferring_ = false;
  Bytes staged = std::move(staged_);
  staged_.clear();
  if (!data.empty()) return Head(p::kBadRequest);
  if (!wasTransferring) return Head(p::kTransferOutOfOrder);
  if (received_ != staged.size()) return Head(p::kTransferIncomplete);
  if (p::Crc32(staged) != checksum_) return Head(p::kChecksumMismatch);
  // The code memory beyond the image is cleared, as if the image had filled it.
  staged.resize(settings_.codeSize, 0);
  // The keeper stores the image first; if it fails, neither the machine nor program_ changes.
  if (keep_ && !keep_(staged)) return Head(p::kStoreFailed);
  core_.Install(staged);
  program_ = std::move(staged);
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::Reset(const Bytes& data) {
  if (!data.empty()) return Head(p::kBadRequest);
  core_.Machine().Reset();
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::Scan(const Bytes& data) {
  if (!data.empty()) return Head(p::kBadRequest);
  core_.Machine().Scan();
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::WriteAreas(const Bytes& data) {
  // The mask may name only known areas, and the payload must be exactly the mask plus AreaBytes
  // for those areas.
  if (data.empty() || (data[0] & ~p::kAreasKnown) != 0) return Head(p::kBadRequest);
  const std::uint8_t mask = data[0];
  if (data.size() != 1 + p::AreaBytes(mask, settings_.timers)) return Head(p::kBadRequest);
  // Reads one 16-bit word for every two payload bytes after the mask.
  std::vector<std::uint16_t> image(p::AreaBytes(mask, settings_.timers) / 2);
  for (std::size_t word = 0; word < image.size(); ++word) image[word] = p::GetU16(data, 1 + 2 * word);
  core_.WriteImage(mask, settings_.timers, image);
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::ReadAreas(const Bytes& data) {
  if (data.size() != 1 || (data[0] & ~p::kAreasKnown) != 0) return Head(p::kBadRequest);
  const std::uint8_t mask = data[0];
  Bytes answer = Head(p::kDone);
  answer.push_back(mask);
  // The answer is the head, the mask, and then each area word.
  for (std::uint16_t word : core_.ReadImage(mask, settings_.timers)) p::PutU16(answer, word);
  return answer;
}

VirtualController::Bytes VirtualController::Forms(const Bytes& data) {
  if (data.size() != p::kFormsBytes) return Head(p::kBadRequest);
  Bytes answer = Head(p::kDone);
  // Answers with the requested form bits that this controller speaks; it is reached only when the
  // compact form is on.
  answer.push_back(static_cast<std::uint8_t>(data[0] & p::kFormChanges));
  return answer;
}

VirtualController::Bytes VirtualController::WriteChanges(const Bytes& data) {
  // The payload is the mask, an image check read at offset 1, and then the encoded changes, which
  // are decoded against this end's references into the full image.
  if (data.size() < 1 + p::kImageCheckBytes || (data[0] & ~p::kAreasKnown) != 0) return Head(p::kBadRequest);
  const std::uint8_t mask = data[0];
  std::vector<std::uint16_t> image;
  switch (references_.Decode(mask, std::span<const std::uint8_t>(data).subspan(1 + p::kImageCheckBytes), image)) {
    case p::AreaReferences::Decoding::kMalformed:
      return Head(p::kBadRequest);
    case p::AreaReferences::Decoding::kUnknownReference:
      return Head(p::kUnknownReference);
    case p::AreaReferences::Decoding::kDone:
      break;
  }
  // The image built on this end's reference is not the host's: nothing is written, and the host
  // sends the areas whole.
  if (p::ImageCheck(image) != p::GetU16(data, 1)) return Head(p::kUnknownReference);
  core_.WriteImage(mask, settings_.timers, image);
  // The reference is taken only after the write, so a refused request leaves both the images and
  // the reference unchanged.
  references_.Take(mask, image);
  return Head(p::kDone);
}

VirtualController::Bytes VirtualController::ReadChanges(const Bytes& data) {
  // Two bytes, both limited to known areas: the mask and a second mask that is passed on to
  // Encode.
  if (data.size() != p::kReadChangesBytes || ((data[0] | data[1]) & ~p::kAreasKnown) != 0) {
    return Head(p::kBadRequest);
  }
  const std::uint8_t mask = data[0];
  const std::vector<std::uint16_t> image = core_.ReadImage(mask, settings_.timers);
  Bytes answer = Head(p::kDone);
  answer.push_back(mask);
  // The check covers the full image, whatever form the areas are encoded in.
  p::PutU16(answer, p::ImageCheck(image));
  references_.Encode(mask, data[1], image, answer);
  // The image sent becomes the reference that later changes are encoded against.
  references_.Take(mask, image);
  return answer;
}

}  // namespace quillon
