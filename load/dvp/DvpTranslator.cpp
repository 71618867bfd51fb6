#include "DvpTranslator.h"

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
  // The words are read at once (the file is known to be small enough); a last odd byte belongs
  // to no word.
  std::vector<char> body(static_cast<std::size_t>(size - kHeaderSize));
  program_.read(body.data(), static_cast<std::streamsize>(body.size()));
  const auto got = static_cast<std::size_t>(program_.gcount());
  words_.reserve(got / 2);
  int fillRun = 0;
  for (std::size_t at = 0; at + 2 <= got; at += 2) {
    const auto word = static_cast<std::uint16_t>(static_cast<unsigned char>(body[at]) |
                                                 static_cast<unsigned char>(body[at + 1]) << 8);
    if (word == kEndWord) break;
    words_.push_back(word);
    fillRun = word == kFillWord ? fillRun + 1 : 0;
    if (fillRun == kFillRunEnd) {
      words_.resize(words_.size() - kFillRunEnd);
      break;
    }
  }
  if (program_.bad()) {
    words_.clear();
    LogReadFailure(L"\tОшибка чтения dvp-файла.\n");
    return false;
  }
  return true;
}

void DvpTranslator::LogReadFailure(const std::wstring& line) {
  if (log_ != nullptr) log_->Write(line);
}

DvpTranslator::Frame DvpTranslator::NextInstruction() {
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
    EntryTokens tokens;
    char* const entry = listing_->Room(kMaxEntry);
    char* const entryEnd = PutEntry(entry, current_, "\r\n", result, &tokens);
    switch (result) {
      case DecodeResult::Done: {
        listing_->Commit(entryEnd);
        const std::string_view written(entry, static_cast<std::size_t>(entryEnd - entry));
        numbered.WriteNumbered(":\t", written);
        listingTokens_.TakeTokens(std::span(tokens.token, static_cast<std::size_t>(tokens.count)));
        break;
      }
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
  log_->Write(Format(L"___________________________\nОшибок - %d\tСтрок - %d\n\n", errors, count));
  // A listing cut short by a full disk would translate into a shorter program.
  const bool listingWritten = PublishWhole(listing_, log_);
  const bool logWritten = CheckWritten(log_, log_);
  const bool translated = errors == 0 && listingWritten && logWritten;
  if (translated) listingTokens_.Finish();
  return translated;
}

}  // namespace quillon
