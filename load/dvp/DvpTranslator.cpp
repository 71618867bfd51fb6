#include "DvpTranslator.h"

#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "Cp1251.h"
#include "DvpCodes.h"
#include "DvpDecoding.h"
#include "FileName.h"
#include "NumberedLog.h"
#include "TimeStamp.h"
#include "WideText.h"

namespace quillon {

DvpTranslator::DvpTranslator(LoadFiles& files, const std::filesystem::path& droppedName,
                             std::streamoff maxFileSize)
    : droppedName_(droppedName), maxFileSize_(maxFileSize), program_(droppedName, std::ios::binary) {
  const LoadFileNames names = NamesOfLoad(droppedName);
  log_ = files.Create(names.log, droppedName);
  listingName_ = names.listing;
  listing_ = files.CreateWhole(listingName_, droppedName);
}

bool DvpTranslator::ReadProgram() {
  std::error_code error;
  // Some systems open a folder like a file and then read nothing from it: it would pass for an
  // empty program and be loaded as one.
  if (std::filesystem::is_directory(droppedName_, error)) {
    LogReadFailure(L"\tЭто папка, а не dvp-файл.\n");
    return false;
  }
  if (!program_.is_open()) {
    LogReadFailure(std::filesystem::exists(droppedName_, error) ? L"\tНе удается открыть файл: нет прав на чтение.\n"
                                                              : L"\tФайл не существует.\n");
    return false;
  }
  words_.clear();
  program_.clear();
  program_.seekg(0, std::ios::end);
  const std::streamoff size = program_.tellg();
  if (size < kHeaderSize) {
    // Not even the header is there, so this is no program file; a header alone is an empty program.
    LogReadFailure(Format(L"\tФайл короче заголовка dvp-файла (%lld байт из %lld).\n",
                          static_cast<long long>(size < 0 ? 0 : size), static_cast<long long>(kHeaderSize)));
    return false;
  }
  if (size > maxFileSize_) {
    LogReadFailure(Format(L"\tФайл слишком велик для dvp-файла (%lld байт, не более %lld): "
                          L"программа не поместится в память контроллера.\n",
                          static_cast<long long>(size), static_cast<long long>(maxFileSize_)));
    return false;
  }
  program_.seekg(kHeaderSize, std::ios::beg);
  // The words are read at once, straight into their place: the file is known to be small enough,
  // and its words are little-endian as the host's. A last odd byte belongs to no word.
  static_assert(std::endian::native == std::endian::little, "a program file's words are little-endian");
  words_.resize(static_cast<std::size_t>(size - kHeaderSize) / 2);
  program_.read(reinterpret_cast<char*>(words_.data()), static_cast<std::streamsize>(2 * words_.size()));
  words_.resize(ProgramLength(std::span(words_.data(), static_cast<std::size_t>(program_.gcount()) / 2)));
  if (program_.bad()) {
    words_.clear();
    LogReadFailure(L"\tОшибка чтения dvp-файла.\n");
    return false;
  }
  return true;
}

namespace {

// Whether any of the eight 16-bit words at `at` may end a program: an end word or a fill word.
bool MayEndProgram(const std::uint16_t* at) {
  constexpr std::uint64_t kLowBits = 0x0001000100010001ull;
  constexpr std::uint64_t kEnds = kLowBits * DvpTranslator::kEndWord;
  constexpr std::uint64_t kFills = kLowBits * DvpTranslator::kFillWord;
  // A word of `v` that is zero, exactly where one is: its borrow marks its top bit.
  auto zeroWords = [](std::uint64_t v) { return (v - kLowBits) & ~v & (kLowBits << 15); };
  std::uint64_t first, second;
  std::memcpy(&first, at, sizeof first);
  std::memcpy(&second, at + 4, sizeof second);
  return (zeroWords(first ^ kEnds) | zeroWords(first ^ kFills) | zeroWords(second ^ kEnds) |
          zeroWords(second ^ kFills)) != 0;
}

}  // namespace

std::size_t DvpTranslator::ProgramLength(std::span<const std::uint16_t> words) {
  const std::size_t size = words.size();
  std::size_t at = 0;
  int fillRun = 0;
  while (at < size) {
    // Eight words at a time while none of them can end the program: nearly no word of a program
    // can.
    if (fillRun == 0 && size - at >= 8 && !MayEndProgram(words.data() + at)) {
      at += 8;
      continue;
    }
    const std::uint16_t word = words[at++];
    if (word == kEndWord) return at - 1;
    fillRun = word == kFillWord ? fillRun + 1 : 0;
    if (fillRun == kFillRunEnd) return at - kFillRunEnd;
  }
  return size;
}

void DvpTranslator::LogReadFailure(const std::wstring& line) {
  if (log_ != nullptr) log_->Write(line);
}

namespace {

// The listing's entries are written a batch at a time: the room for a batch is made at once in
// the listing and in the hand-over, whose tokens the entries put straight into it. A call into
// the file and one into the hand-over for every entry cost more than the entry's few bytes.
class EntryBatch {
 public:
  EntryBatch(TextFile& listing, TokenHandOver<TokenList>& handOver) : listing_(listing), handOver_(handOver) {}

  // Room for the next entry, kMaxEntry bytes.
  char* Room() {
    if (entries_ == kEntries) Flush();
    if (start_ == nullptr) {
      end_ = start_ = listing_.Room(kEntries * kMaxEntry);
      const TokenHandOver<TokenList>::ListRoom room =
          handOver_.TokenListRoom(kEntries * kMaxEntry + 8, kEntries * EntryTokens::kMost);
      tokens_ = EntryTokens{room.text, room.ends, room.base};
    }
    return end_;
  }
  // Where the next entry's tokens go; null when none are handed over.
  EntryTokens* Tokens() { return tokens_.text == nullptr ? nullptr : &tokens_; }
  // The entry written at Room() ends at `end`; an entry that failed is not committed, and it has
  // put no tokens.
  void Commit(char* end) {
    end_ = end;
    ++entries_;
  }
  // What the batch holds goes into the file and the hand-over; the listing may be written
  // otherwise after it.
  void Flush() {
    if (start_ == nullptr) return;
    listing_.Commit(end_);
    handOver_.TokenListTo({tokens_.text, tokens_.ends, tokens_.base});
    start_ = end_ = nullptr;
    entries_ = 0;
  }

 private:
  static constexpr int kEntries = 128;

  TextFile& listing_;
  TokenHandOver<TokenList>& handOver_;
  char* start_ = nullptr;  // the batch's room in the listing, none before the first entry
  char* end_ = nullptr;
  int entries_ = 0;
  EntryTokens tokens_{};
};

// The log line of an entry written whole: the entry lies in room of kMaxEntry bytes, so an entry
// of a framed instruction (a few bytes: its numbers are bytes) is copied as one padded block.
void LogEntry(NumberedLog& numbered, const char* entry, const char* end) {
  static_assert(kMaxEntry >= PaddedText::kRoom);
  const std::string_view written(entry, static_cast<std::size_t>(end - entry));
  if (written.size() <= PaddedText::kRoom) {
    numbered.WriteNumbered(":\t", PaddedText{written});
  } else {
    numbered.WriteNumbered(":\t", written);
  }
}

}  // namespace

bool DvpTranslator::Translate() {
  const std::wstring started = TimeStamp();
  // An entry's tokens take about five bytes a word of the program.
  listingTokens_.Start(6 * words_.size());
  if (listing_ == nullptr || log_ == nullptr) return false;

  const std::string header = EncodeCp1251(L"(* MELSEC код сгенерирован Kestrane 1.0 *)\n" +
                                          Format(L"(* Дата: %ls *)\n\n", started.c_str()));
  listing_->Write(header);
  listingTokens_.TakeLines(header);

  cursor_ = 0;
  int count = 0;
  int errors = 0;
  NumberedLog numbered(*log_);
  EntryBatch batch(*listing_, listingTokens_);
  for (;; ++count, numbered.Next()) {
    const Frame frame = NextInstruction();
    if (frame == Frame::End) break;
    if (frame == Frame::Incomplete) {
      // The stream ends inside the instruction: report it and stop, nothing is left to frame.
      numbered.WriteNumbered();
      numbered.WriteMessage(Format(L":\tНеполная команда (0x%X).\n", words_[cursor_]));
      ++errors;
      ++count;
      break;
    }
    // The entry goes into the listing as the file holds it, and from there into the log.
    DecodeResult result;
    char* const entry = batch.Room();
    char* const entryEnd = PutEntry(entry, current_, "\r\n", result, batch.Tokens());
    switch (result) {
      case DecodeResult::Done:
        batch.Commit(entryEnd);
        LogEntry(numbered, entry, entryEnd);
        break;
      case DecodeResult::UnknownCommand:
        numbered.WriteNumbered();
        numbered.WriteMessage(Format(L":\tНеизвестная команда (0x%X).\n", current_.code));
        ++errors;
        break;
      case DecodeResult::UnknownOperand:
        numbered.WriteNumbered();
        numbered.WriteMessage(Format(L":\tНеизвестный операнд (0x%X).\n", current_.kind));
        ++errors;
        break;
    }
  }
  batch.Flush();
  log_->Write(Format(L"___________________________\nОшибок - %d\tСтрок - %d\n\n", errors, count));
  // A listing cut short by a full disk would translate into a shorter program.
  const bool listingWritten = PublishWhole(listing_, log_);
  const bool logWritten = CheckWritten(log_, log_);
  const bool translated = errors == 0 && listingWritten && logWritten;
  if (translated) listingTokens_.Finish();
  return translated;
}

}  // namespace quillon
