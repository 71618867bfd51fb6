#include "MelsecTranslator.h"

#include "DataFile.h"
#include "FileName.h"
#include "Numbers.h"
#include "TimeStamp.h"
#include "Tokens.h"
#include "WideText.h"

namespace quillon {

MelsecTranslator::MelsecTranslator(LoadFiles& files)
    : MelsecTranslator(files, FindDataFile(DeviceMap::kFileName)) {}

MelsecTranslator::MelsecTranslator(LoadFiles& files, const std::filesystem::path& mapFile)
    : files_(files),
      map_(std::make_unique<DeviceMap>()),
      state_(std::make_unique<TranslationState>()),
      table_(std::make_unique<MelsecCommandTable>(map_.get(), state_.get())) {
  map_->Open(mapFile);
}

MelsecTranslator::~MelsecTranslator() { DeleteCommands(); }

bool MelsecTranslator::CreateOutput(const std::filesystem::path& listingName,
                                    const std::filesystem::path& droppedName) {
  if (output_ != nullptr) {
    files_.Close(output_);
    output_ = nullptr;
  }
  outputName_.clear();
  const std::filesystem::path name = DerivedName(listingName, kSourceExtension, droppedName);
  output_ = files_.Create(name, droppedName);
  if (output_ == nullptr) return false;
  outputName_ = name;
  return true;
}

void MelsecTranslator::TakeInput(TextFile* listing, TextFile* log) {
  listing_ = listing;
  log_ = log;
}

bool MelsecTranslator::ReadListing() {
  if (listing_ == nullptr) return false;
  listing_->Rewind();
  tokens_.clear();
  std::wstring piece;
  while (listing_->ReadLine(piece)) AppendTokens(piece, kListingRule, tokens_);
  // The listing is read in full even when the map then fails.
  return map_->LoadDeviceMap();
}

int MelsecTranslator::BuildCommands() {
  DeleteCommands();
  int errors = 0;
  std::size_t position = 0;
  while (position < tokens_.size()) {
    std::unique_ptr<MelsecCommand> command = table_->Lookup(tokens_[position]);
    if (command) {
      MelsecCommand* added = command.get();
      if (!chain_.empty()) chain_.back()->SetNext(added);
      chain_.push_back(std::move(command));
      position += added->TakeOperands(tokens_, position + 1);
    } else {
      if (log_ != nullptr) log_->Write(L"Не удалось найти команду " + tokens_[position] + L".\n");
      ++errors;
    }
    ++position;
  }
  return errors;
}

bool MelsecTranslator::Translate() {
  const std::wstring stamp = TimeStamp();
  if (output_ == nullptr) return false;
  output_->Write(L"; VMAsm код сгенерирован Kestrane\n; Время: " + stamp + L" \n\n");
  if (log_ == nullptr) return false;
  log_->SeekToEnd();  // the log may have been read; every stage appends to it

  // The marker cells and labels of the generated code are counted afresh for every translation.
  state_->Reset();
  lineNumber_ = 0;
  if (BuildCommands() > 0) {
    DeleteCommands();
    output_->Flush();
    log_->Flush();
    return false;
  }

  int commandNumber = 0;
  int failed = 0;
  std::wstring text;
  for (MelsecCommand* command = Commands(); command != nullptr; command = command->Next()) {
    text.clear();
    // The command's log lines are gathered and written at once.
    line_.clear();
    AppendDecimal(line_, commandNumber, 4);
    line_ += L':';
    ++commandNumber;
    if (command->Generate(text)) {
      output_->Write(text);
      AppendLogLines(text);
    } else {
      ++failed;
      line_ += L"\tНеверный операнд в команде ";
      line_ += command->Name();
      line_ += L'\n';
    }
    log_->Write(line_);
  }
  log_->Write(L"___________________________\nОшибок - " + std::to_wstring(failed) + L"\tСтрок - " +
              std::to_wstring(lineNumber_) + L"\n\n");
  DeleteCommands();
  // The commands were the last to need the listing's tokens; the assembler comes next, and a
  // large listing's tokens would only stand in its way.
  TokenList().swap(tokens_);
  // A source cut short by a full disk would assemble into a shorter program.
  const bool sourceWritten = CheckWritten(output_, log_);
  const bool logWritten = CheckWritten(log_, log_);
  return failed == 0 && sourceWritten && logWritten;
}

void MelsecTranslator::AppendLogLines(const std::wstring& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) {
      line_ += L'\t';
      AppendDecimal(line_, lineNumber_, 4);
      line_ += L":\t";
      line_.append(text, start, end - start);
      line_ += L'\n';
      ++lineNumber_;
    }
    start = end + 1;
  }
}

}  // namespace quillon
