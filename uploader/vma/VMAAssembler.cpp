#include "VMAAssembler.h"

#include "FileName.h"
#include "Tokens.h"
#include "WideText.h"

namespace quillon {
namespace {

// A source line: blanks, tabs and line feeds trimmed, ";" begins a comment, blanks and tabs
// separate.
constexpr TokenRule kSourceRule{L" \t\n", L";", L" \t"};

}  // namespace

VMAAssembler::VMAAssembler(LoadFiles& files)
    : files_(files), commands_(std::make_unique<VMACommandTable>(labels_)) {}

VMAAssembler::~VMAAssembler() { ClearInstructions(); }

bool VMAAssembler::CreateCodeFile(const std::filesystem::path& sourceName,
                                  const std::filesystem::path& droppedName) {
  if (code_ != nullptr) {
    files_.Close(code_);
    code_ = nullptr;
    codeName_.clear();
  }
  const std::filesystem::path name = DerivedName(sourceName, kCodeExtension, droppedName);
  code_ = files_.Create(name, droppedName);
  if (code_ == nullptr) return false;
  codeName_ = name;
  return true;
}

void VMAAssembler::TakeInput(TextFile* source, TextFile* log) {
  source_ = source;
  log_ = log;
}

bool VMAAssembler::ReadSource() {
  if (source_ == nullptr) return false;
  source_->Rewind();
  tokens_.clear();
  std::wstring line;
  while (source_->ReadLine(line)) AppendTokens(line, kSourceRule, tokens_);
  return true;
}

int VMAAssembler::BuildInstructions() {
  int errors = 0;
  std::int32_t address = 0;
  std::size_t i = 0;
  while (i < tokens_.size()) {
    const std::wstring& token = tokens_[i];
    const std::size_t colon = token.find(L':');
    if (colon != std::wstring::npos) {
      labels_.Define(token.substr(0, colon), address);  // a later definition changes nothing
      ++i;
      continue;
    }
    std::unique_ptr<VMACommand> instruction = commands_->Lookup(token);
    if (!instruction) {
      log_->Write(Format(L"Не удалось найти команду %ls.\n", token.c_str()));
      ++errors;
      ++i;
      continue;
    }
    int taken = 0;
    if (i + 1 < tokens_.size()) {
      taken = instruction->TakeOperand(tokens_[i + 1]);
    } else if (!instruction->TakesOperand()) {
      taken = instruction->TakeOperand(std::wstring());  // the token is not looked at
    }
    // Otherwise the source ends where the operand should stand: the instruction keeps no
    // length and fails to encode in the second pass.
    instruction->address = address;
    address += static_cast<std::int32_t>(instruction->Length());
    if (!instructions_.empty()) instructions_.back()->next = instruction.get();
    instructions_.push_back(std::move(instruction));
    i += 1 + static_cast<std::size_t>(taken);
  }
  return errors;
}

bool VMAAssembler::Assemble() {
  if (code_ == nullptr || log_ == nullptr) return false;
  log_->SeekToEnd();  // the listing follows the lines of the earlier stages
  int errors = BuildInstructions();
  if (errors == 0) {
    int number = 0;
    int bytes = 0;
    std::wstring text;
    for (const auto& instruction : instructions_) {
      log_->Write(Format(L"%04d:\t", number));
      ++number;
      if (instruction->Encode(text)) {
        code_->Write(text + L"\n");
        WriteListingLine(text, bytes);
      } else {
        ++errors;
        log_->Write(Format(L"Неверный операнд в команде %ls\n", instruction->name.c_str()));
      }
    }
    log_->Write(Format(L"___________________________\nОшибок - %d\tБайт - %d\n\n", errors, bytes));
  }
  ClearInstructions();
  // A code file cut short by a full disk would be read back and loaded as a shorter program.
  const bool codeWritten = CheckWritten(code_, log_);
  const bool logWritten = CheckWritten(log_, log_);
  return errors == 0 && codeWritten && logWritten;
}

void VMAAssembler::WriteListingLine(const std::wstring& text, int& bytes) {
  log_->Write(Format(L"%04d:\t", bytes));
  for (const std::wstring& byte : SplitTokens(text, L" \n")) {
    log_->Write(byte + L" ");
    ++bytes;
  }
  log_->Write(L"\n");
}

void VMAAssembler::ClearInstructions() { instructions_.clear(); }

}  // namespace quillon
