#include "VirtualController.h"

#include <algorithm>

namespace quillon {

namespace p = protocol;

namespace {

struct Area {
  std::uint8_t bit;
  BitArea area;
};

constexpr Area kBitAreas[] = {
    {p::kAreaInputs, BitArea::kInput},
    {p::kAreaOutputs, BitArea::kOutput},
    {p::kAreaMarkers, BitArea::kMarker},
};

}  // namespace

VirtualController::VirtualController(ControllerSettings settings, std::vector<std::uint8_t> program, Keeper keep)
    : settings_(settings), keep_(std::move(keep)), program_(std::move(program)) {
  core_.PowerOn(program_, settings_.codeSize);
}

void VirtualController::RunCycle() {
  if (running_) core_.Machine().Scan();
}

std::vector<std::uint8_t> VirtualController::Head(std::uint8_t status) const {
  std::vector<std::uint8_t> payload{status};
  p::PutU16(payload, core_.Machine().ErrorFlags());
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
      // The code memory beyond the image is cleared, as if the image had filled it.
      staged.resize(settings_.codeSize, 0);
      if (keep_ && !keep_(staged)) return Head(p::kStoreFailed);
      core_.Install(staged);
      program_ = std::move(staged);
      return Head(p::kDone);
    }

    case p::kReset:
      if (!data.empty()) return Head(p::kBadRequest);
      core_.Machine().Reset();
      return Head(p::kDone);

    case p::kScan:
      if (!data.empty()) return Head(p::kBadRequest);
      core_.Machine().Scan();
      return Head(p::kDone);

    case p::kWriteAreas: {
      if (data.empty() || (data[0] & ~p::kAreasKnown) != 0) return Head(p::kBadRequest);
      const std::uint8_t mask = data[0];
      if (data.size() != 1 + p::AreaBytes(mask, settings_.timers)) return Head(p::kBadRequest);
      std::size_t at = 1;
      std::vector<std::uint16_t> words;
      const auto take = [&](std::size_t count) {
        words.resize(count);
        for (std::uint16_t& word : words) {
          word = p::GetU16(data, at);
          at += 2;
        }
        return words.data();
      };
      for (const Area& area : kBitAreas) {
        if ((mask & area.bit) != 0) core_.WriteArea(area.area, take(ControllerCore::AreaWords(area.area)));
      }
      if ((mask & p::kAreaTimers) != 0) core_.WriteTimers(take(settings_.timers), settings_.timers);
      return Head(p::kDone);
    }

    case p::kReadAreas: {
      if (data.size() != 1 || (data[0] & ~p::kAreasKnown) != 0) return Head(p::kBadRequest);
      const std::uint8_t mask = data[0];
      std::vector<std::uint8_t> answer = Head(p::kDone);
      answer.push_back(mask);
      std::vector<std::uint16_t> words;
      const auto give = [&] {
        for (std::uint16_t word : words) p::PutU16(answer, word);
      };
      for (const Area& area : kBitAreas) {
        if ((mask & area.bit) == 0) continue;
        words.resize(ControllerCore::AreaWords(area.area));
        core_.ReadArea(area.area, words.data());
        give();
      }
      if ((mask & p::kAreaTimers) != 0) {
        words.resize(settings_.timers);
        core_.ReadTimers(words.data(), settings_.timers);
        give();
      }
      return answer;
    }
  }
  return Head(p::kUnknownCommand);
}

}  // namespace quillon
