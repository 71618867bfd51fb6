/*
 * Emits assembled instructions into the code image, the code file and the log listing in one pass,
 * writing into room reserved from both files for a block of instructions. Write fills that room
 * and keeps the counters for the instruction number and the address. Close commits what was
 * written, and TakeRoom reserves the next block. WriteFailed commits first, so its message follows
 * the lines already built.
 */
#include "CodeWriter.h"

#include <algorithm>
#include <cstring>

#include "NumberedLog.h"

namespace quillon {

CodeWriter::CodeWriter(TextFile& code, TextFile& log, std::vector<std::uint8_t>& image)
    : code_(code), log_(log), image_(image), imaged_(image.data()) {}

void CodeWriter::Write(std::span<const std::uint32_t> places, std::span<const CodeLine> codeLines) {
  static_assert(CodeLine::kListingEnd.size() == 3);
  while (!places.empty()) {
    if (left_ == 0) TakeRoom();
    const std::size_t count = std::min(left_, places.size());
    // The ends written so far and the counters are kept apart from the writer while its lines
    // are built: every byte written could be one of its own members, to be read again after each.
    char* code = codeOut_;
    char* log = logOut_;
    std::uint8_t* imaged = imaged_;
    DecimalCounter number = number_;
    DecimalCounter address = address_;
    for (const std::uint32_t place : places.first(count)) {
      const CodeLine& line = codeLines[place];
      // The full instruction width and the full kRoom of text are copied every time; only `length`
      // image bytes and `textSize` text bytes are kept, and the next line overwrites the rest.
      std::memcpy(imaged, line.code, kMaxInstructionLength);
      imaged += line.length;
      std::memcpy(code, line.text, CodeLine::kRoom);
      code += line.textSize;
      std::memcpy(code, "\r\n", 2);
      code += 2;
      log = number.Put(log);
      std::memcpy(log, ":\t", 2);
      log = address.Put(log + 2);
      std::memcpy(log, ":\t", 2);
      std::memcpy(log + 2, line.text, CodeLine::kRoom);
      // The copied text already carries the blank and CR LF of kListingEnd, so stepping past them
      // ends the line.
      log += 2 + line.textSize + CodeLine::kListingEnd.size();
      number.Advance();
      address.Advance(line.length);
    }
    number_ = number;
    address_ = address;
    codeOut_ = code;
    logOut_ = log;
    imaged_ = imaged;
    left_ -= count;
    places = places.subspan(count);
  }
}

void CodeWriter::Write(const CodeLine& line) {
  static constexpr std::uint32_t kFirst = 0;
  Write(std::span(&kFirst, 1), std::span(&line, 1));
}

void CodeWriter::WriteFailed(std::string_view mnemonic) {
  Close();
  LineWriter lines(log_);
  lines.Write(number_);
  lines.WriteMessage(L":\tНеверный операнд в команде ");
  lines.Write(mnemonic, "\r\n");
  number_.Advance();
}

void CodeWriter::Close() {
  if (codeOut_ != nullptr) {
    code_.Commit(codeOut_);
    log_.Commit(logOut_);
  }
  codeOut_ = logOut_ = nullptr;
  left_ = 0;
}

void CodeWriter::TakeRoom() {
  Close();
  codeOut_ = code_.Room(kBlock * kCodeRoom);
  logOut_ = log_.Room(kBlock * kListingRoom);
  left_ = kBlock;
}

}  // namespace quillon
