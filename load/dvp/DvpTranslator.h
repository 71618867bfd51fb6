#pragma once
// First stage of a load: reads a DVP program file (16-bit instruction words behind a 256-byte
// header) and writes it as a MELSEC instruction list, one numbered log line per instruction.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
  // Writes the listing header, the entries and the log lines; true when no instruction failed.
  bool Translate();

  // The cursor: frames the instruction at the cursor and moves past it.
  Frame NextInstruction();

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
