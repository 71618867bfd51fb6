#pragma once
// First stage of a load: reads a DVP program file (16-bit instruction words behind a 256-byte
// header) and writes it as a MELSEC instruction list, one numbered log line per instruction.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DvpCodes.h"
#include "LoadFiles.h"
#include "TokenHandOver.h"
#include "TokenList.h"

namespace quillon {

// The instruction the cursor framed last. A field that the instruction's form does not set
// keeps an older value.
struct DvpInstruction {
  int code = 0;
  int kind = 0;
  int number = 0;
  int constant = 0;
};

class DvpTranslator {
 public:
  // What the cursor found at its position.
  enum class Frame {
    End,         // no instruction left
    Complete,    // an instruction was framed
    Incomplete,  // the word stream ends inside a three- or four-word instruction
  };

  static constexpr std::streamoff kHeaderSize = 256;
  static constexpr std::uint16_t kEndWord = 0x000F;
  static constexpr std::uint16_t kFillWord = 0xFFFF;
  static constexpr int kFillRunEnd = 5;
  // No load can use more code than a controller's code memory (at most 65535 bytes), and a
  // program file of that much code is far smaller than this; a larger file is refused before
  // its words are read, as it would only fill the memory and the disk with listings.
  static constexpr std::streamoff kMaxFileSize = 1 << 20;

  // Opens the program file, and creates the log and the MELSEC listing beside it. A file that
  // cannot be opened is left closed; the operations below report it. `maxFileSize` is the
  // largest file read; only measurements of the translation on programs larger than any
  // controller's memory raise it.
  DvpTranslator(LoadFiles& files, const std::filesystem::path& droppedName,
                std::streamoff maxFileSize = kMaxFileSize);

  // Reads the instruction words. False when the dropped name is no program file: it cannot be
  // opened, it is a folder, it is shorter than its header, longer than its limit or reading
  // it failed; each but the first leaves a line in the log saying so.
  bool ReadProgram();
  // How many of the words after the header are the program's: the words before the end word, or
  // before the first run of kFillRunEnd fill words.
  static std::size_t ProgramLength(std::span<const std::uint16_t> words);
  // Writes the listing header, the entries and the log lines; true when no instruction failed.
  bool Translate();

  // The cursor: frames the instruction at the cursor and moves past it. Defined here, as the
  // translation frames every instruction through it.
  Frame NextInstruction() {
    if (cursor_ >= words_.size()) return Frame::End;
    const int first = words_[cursor_];
    const std::size_t left = words_.size() - cursor_;
    auto low = [this](std::size_t offset) { return words_[cursor_ + offset] & 0xFF; };
    if (first > dvp::kLastOperandWord) {
      current_.code = first;
      cursor_ += 1;
    } else if (first >= dvp::kFirstOneWordCode) {
      current_.code = first & dvp::kOneWordCodeMask;
      current_.kind = (first >> dvp::kOneWordKindShift) & (dvp::kKinds - 1);
      current_.number = first & (dvp::kNumbersPerKind - 1);
      cursor_ += 1;
    } else if (first >= dvp::kFirstThreeWordCode) {
      if (left < 3) return Frame::Incomplete;
      current_.code = first;
      current_.number = low(1);
      current_.kind = low(2);
      cursor_ += 3;
    } else {
      if (left < 4) return Frame::Incomplete;
      current_.code = first;
      current_.number = low(1);
      current_.constant = low(2) + 256 * low(3);
      cursor_ += 4;
    }
    return Frame::Complete;
  }

  const std::filesystem::path& DroppedName() const { return droppedName_; }
  const std::filesystem::path& ListingName() const { return listingName_; }
  TextFile* Listing() const { return listing_; }
  // The listing of the last Translate that succeeded, as the MELSEC stage reads it into tokens
  // (TokenHandOver.h), handed on in memory; none when it must be read from the file. Taking it
  // leaves none.
  std::optional<TokenList> TakeListingTokens() { return listingTokens_.Take(); }
  TextFile* Log() const { return log_; }
  const std::vector<std::uint16_t>& Words() const { return words_; }
  DvpInstruction& Current() { return current_; }

 private:
  void LogReadFailure(const std::wstring& line);

  std::filesystem::path droppedName_;
  std::streamoff maxFileSize_;
  std::ifstream program_;
  TextFile* log_ = nullptr;
  TextFile* listing_ = nullptr;
  std::filesystem::path listingName_;
  TokenHandOver<TokenList> listingTokens_{kListingRule};
  std::vector<std::uint16_t> words_;
  std::size_t cursor_ = 0;
  DvpInstruction current_;
};

}  // namespace quillon
