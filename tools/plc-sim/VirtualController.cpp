#include "VirtualController.h"

#include <algorithm>

namespace quillon {

namespace p = protocol;

namespace {

struct Area {
  std::uint8_t bit;
  BitArea area;
  std::size_t words;
};

constexpr Area kBitAreas[] = {
    {p::kAreaInputs, BitArea::kInput, p::kImageWords},
    {p::kAreaOutputs, BitArea::kOutput, p::kImageWords},
    {p::kAreaMarkers, BitArea::kMarker, p::kMarkerWords},
};

}  // namespace

VirtualController::VirtualController(ControllerSettings settings, std::vector<std::uint8_t> program, Keeper keep)
    : settings_(settings), keep_(std::move(keep)) {
  Install(std::move(program));
}

bool VirtualController::Fits(std::span<const std::uint8_t> program, std::size_t codeSize) {
  std::size_t length = program.size();
  while (length > 0 && program[length - 1] == 0) --length;
  return length <= codeSize;
}

void VirtualController::Install(std::vector<std::uint8_t> program) {
  std::vector<std::uint8_t> memory(settings_.codeSize, 0);
  if (program.empty()) {
    if (!memory.empty()) memory[0] = VirtualMachine::kRet;
  } else {
    std::copy_n(program.begin(), std::min(program.size(), memory.size()), memory.begin());
  }
  program_ = std::move(program);
  machine_.LoadCode(std::move(memory));
  machine_.Reset();
}

void VirtualController::RunCycle() {
  if (running_) machine_.Scan();
}

std::vector<std::uint8_t> VirtualController::Head(std::uint8_t status) const {
  std::vector<std::uint8_t> payload{status};
  p::PutU16(payload, machine_.ErrorFlags());
  return payload;
}

std::vector<std::uint8_t> VirtualController::Handle(const p::Frame& request) {
  if ((request.command & p::kAnswerBit) != 0) return {};
  if (answered_ && request.command != p::kConnect && request.command == lastCommand_ &&
      request.sequence == lastSequence_) {
    return lastAnswer_;
  }
  const std::vector<std::uint8_t> payload = Execute(request);
  lastAnswer_ = p::EncodeFrame(static_cast<std::uint8_t>(request.command | p::kAnswerBit), request.sequence, payload);
  lastCommand_ = request.command;
  lastSequence_ = request.sequence;
  answered_ = true;
  return lastAnswer_;
}

std::vector<std::uint8_t> VirtualController::Execute(const p::Frame& request) {
  const std::vector<std::uint8_t>& data = request.payload;
  // A transfer goes on only with its own commands; anything else ends it, the old program kept.
  if (request.command != p::kProgramData && request.command != p::kProgramCommit) {
    transferring_ = false;
    staged_.clear();
  }

  if (request.command == p::kConnect) {
    if (data.size() != p::kConnectRequestBytes || !std::equal(std::begin(p::kMagic), std::end(p::kMagic), data.begin())) {
      return Head(p::kBadRequest);
    }
    const bool spoken = data[4] == p::kVersion;
    if (spoken) {
      session_ = true;
      running_ = false;
    }
    std::vector<std::uint8_t> answer = Head(spoken ? p::kDone : p::kVersionRefused);
    answer.insert(answer.end(), std::begin(p::kMagic), std::end(p::kMagic));
    answer.push_back(p::kVersion);
    answer.insert(answer.end(), settings_.date.begin(), settings_.date.end());
    answer.push_back(settings_.inputs);
    answer.push_back(settings_.outputs);
    answer.push_back(settings_.timers);
    p::PutU16(answer, settings_.codeSize);
    p::PutU16(answer, settings_.chunk);
    return answer;
  }

  switch (request.command) {
    case p::kClose:
    case p::kRelease:
    case p::kProgramBegin:
    case p::kProgramData:
    case p::kProgramCommit:
    case p::kReset:
    case p::kScan:
    case p::kWriteAreas:
    case p::kReadAreas:
      break;
    default:
      return Head(p::kUnknownCommand);
  }
  if (!session_) return Head(p::kNoSession);

  switch (request.command) {
    case p::kClose:
    case p::kRelease:
      if (!data.empty()) return Head(p::kBadRequest);
      session_ = false;
      running_ = request.command == p::kClose;
      return Head(p::kDone);

    case p::kProgramBegin: {
      if (data.size() != p::kProgramBeginBytes) return Head(p::kBadRequest);
      const std::size_t size = p::GetU16(data, 0);
      if (size == 0) return Head(p::kBadRequest);
      if (size > settings_.codeSize) return Head(p::kProgramTooLarge);
      staged_.assign(size, 0);
      received_ = 0;
      checksum_ = p::GetU32(data, 2);
      transferring_ = true;
      return Head(p::kDone);
    }

    case p::kProgramData: {
      // A chunk that is refused ends the transfer: the old program stays.
      const bool fits = data.size() > p::kProgramDataHead && data.size() - p::kProgramDataHead <= settings_.chunk;
      const std::size_t offset = fits ? p::GetU16(data, 0) : 0;
      const std::size_t length = fits ? data.size() - p::kProgramDataHead : 0;
      if (!fits || !transferring_ || offset != received_ || offset + length > staged_.size()) {
        transferring_ = false;
        staged_.clear();
        return Head(fits ? p::kTransferOutOfOrder : p::kBadRequest);
      }
      std::copy(data.begin() + p::kProgramDataHead, data.end(), staged_.begin() + static_cast<std::ptrdiff_t>(offset));
      received_ += length;
      return Head(p::kDone);
    }

    case p::kProgramCommit: {
      const bool wasTransferring = transferring_;
      transferring_ = false;
      std::vector<std::uint8_t> staged = std::move(staged_);
      staged_.clear();
      if (!data.empty()) return Head(p::kBadRequest);
      if (!wasTransferring) return Head(p::kTransferOutOfOrder);
      if (received_ != staged.size()) return Head(p::kTransferIncomplete);
      if (p::Crc32(staged) != checksum_) return Head(p::kChecksumMismatch);
      if (keep_ && !keep_(staged)) return Head(p::kStoreFailed);
      Install(std::move(staged));
      return Head(p::kDone);
    }

    case p::kReset:
      if (!data.empty()) return Head(p::kBadRequest);
      machine_.Reset();
      return Head(p::kDone);

    case p::kScan:
      if (!data.empty()) return Head(p::kBadRequest);
      machine_.Scan();
      return Head(p::kDone);

    case p::kWriteAreas: {
      if (data.empty() || (data[0] & ~p::kAreasKnown) != 0) return Head(p::kBadRequest);
      const std::uint8_t mask = data[0];
      if (data.size() != 1 + p::AreaBytes(mask, settings_.timers)) return Head(p::kBadRequest);
      std::size_t at = 1;
      for (const Area& area : kBitAreas) {
        if ((mask & area.bit) == 0) continue;
        for (std::size_t word = 0; word < area.words; ++word, at += 2) machine_.SetWord(area.area, word, p::GetU16(data, at));
      }
      if ((mask & p::kAreaTimers) != 0) {
        for (std::size_t timer = 0; timer < settings_.timers; ++timer, at += 2) {
          machine_.SetTimerValue(timer, p::GetU16(data, at));
        }
      }
      return Head(p::kDone);
    }

    case p::kReadAreas: {
      if (data.size() != 1 || (data[0] & ~p::kAreasKnown) != 0) return Head(p::kBadRequest);
      const std::uint8_t mask = data[0];
      std::vector<std::uint8_t> answer = Head(p::kDone);
      answer.push_back(mask);
      for (const Area& area : kBitAreas) {
        if ((mask & area.bit) == 0) continue;
        for (std::size_t word = 0; word < area.words; ++word) p::PutU16(answer, machine_.Word(area.area, word));
      }
      if ((mask & p::kAreaTimers) != 0) {
        for (std::size_t timer = 0; timer < settings_.timers; ++timer) p::PutU16(answer, machine_.TimerValue(timer));
      }
      return answer;
    }
  }
  return Head(p::kUnknownCommand);
}

}  // namespace quillon
