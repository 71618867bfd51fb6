#include "VMAAssembler.h"

#include <algorithm>

#include "FileName.h"
#include "Numbers.h"
#include "Tokens.h"
#include "WideText.h"

namespace quillon {
namespace {

// A source line: blanks, tabs and line feeds trimmed, ";" begins a comment, blanks and tabs
// separate.
constexpr TokenRule kSourceRule{" \t\n", ";", " \t"};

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
  tokenText_.clear();
  tokenEnds_.clear();
  // Room for every token the source can hold: each takes a byte at least and is followed by a
  // separator or a line end.
  const auto size = static_cast<std::size_t>(source_->Size());
  tokenText_.reserve(size);
  tokenEnds_.reserve(size / 2 + 1);
  std::string_view line;
  std::string room;
  while (source_->ReadLine(line, room)) {
    ForEachToken(line, kSourceRule, [&](std::string_view token) {
      tokenText_ += token;
      tokenEnds_.push_back(static_cast<std::uint32_t>(tokenText_.size()));
    });
  }
  return true;
}

std::vector<std::string> VMAAssembler::Tokens() const {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < TokenCount(); ++i) tokens.emplace_back(Token(i));
  return tokens;
}

VMACommand& VMAAssembler::Take(const Instruction& instruction) {
  const auto mnemonic = static_cast<std::size_t>(instruction.mnemonic);
  if (working_.size() < commands_->Prototypes().size()) working_.resize(commands_->Prototypes().size());
  std::unique_ptr<VMACommand>& command = working_[mnemonic];
  if (!command) command = commands_->Prototypes()[mnemonic]->Clone();
  command->Clear();
  if (instruction.token == kEmptyToken) {
    command->TakeOperand(std::string_view());  // the token is not looked at
  } else if (instruction.token != kNoToken) {
    command->TakeOperand(Token(instruction.token));
  }
  command->address = instruction.address;
  return *command;
}

int VMAAssembler::BuildInstructions() {
  instructions_.reserve(TokenCount());  // every instruction takes a token at least
  int errors = 0;
  std::int32_t address = 0;
  std::size_t i = 0;
  while (i < TokenCount()) {
    const std::string_view token = Token(i);
    // Tokens are short: a plain look for the colon beats a call into the library per token.
    std::size_t colon = 0;
    while (colon < token.size() && token[colon] != ':') ++colon;
    if (colon != token.size()) {
      labels_.Define(std::string(token.substr(0, colon)), address);  // a later definition changes nothing
      ++i;
      continue;
    }
    const int mnemonic = commands_->FindIndex(token);
    if (mnemonic < 0) {
      log_->Write(L"Не удалось найти команду ");
      log_->Write(std::string(token) + ".\n");
      ++errors;
      ++i;
      continue;
    }
    Instruction instruction{mnemonic, kNoToken, address};
    if (i + 1 < TokenCount()) {
      instruction.token = static_cast<std::uint32_t>(i + 1);
    } else if (!commands_->Prototypes()[static_cast<std::size_t>(mnemonic)]->TakesOperand()) {
      instruction.token = kEmptyToken;
    }
    // Otherwise the source ends where the operand should stand: the instruction keeps no
    // length and fails to encode in the second pass.
    VMACommand& taken = Take(instruction);
    const bool tookToken = instruction.token < TokenCount() && taken.TakesOperand();
    address += static_cast<std::int32_t>(taken.Length());
    if (taken.Length() <= sizeof instruction.code && taken.Encode()) {
      instruction.length = static_cast<std::uint8_t>(taken.Length());
      std::copy(taken.code.begin(), taken.code.end(), instruction.code);
    }
    instructions_.push_back(instruction);
    i += tookToken ? 2 : 1;
  }
  return errors;
}

bool VMAAssembler::Assemble() {
  if (code_ == nullptr || log_ == nullptr) return false;
  log_->SeekToEnd();  // the listing follows the lines of the earlier stages
  int errors = BuildInstructions();
  if (errors == 0) {
    int bytes = 0;
    DecimalCounter number(4);   // of the instruction
    DecimalCounter address(4);  // of its first byte
    for (const Instruction& instruction : instructions_) {
      const std::uint8_t* code = instruction.code;
      std::size_t length = instruction.length;
      if (length == 0) {
        VMACommand& command = Take(instruction);
        if (!command.Encode()) {
          ++errors;
          log_->Write(number.Text());
          log_->Write(L":\tНеверный операнд в команде ");
          log_->Write(command.name + "\n");
          number.Advance();
          continue;
        }
        code = command.code.data();
        length = command.code.size();
      }
      // The line of the code file; the listing line: the instruction's number, its address, then
      // every byte as the code file has it. Both are built in place, line ends and all.
      constexpr std::size_t kNumber = DecimalCounter::kRoom;
      code_->Commit(PutText(PutCodeText(code_->Room(5 * length + 2), code, length), "\r\n"));
      char* out = log_->Room(2 * kNumber + 6 + 5 * length);
      out = PutText(PutText(PutText(PutText(out, number.Text()), ":\t"), address.Text()), ":\t");
      for (std::size_t k = 0; k < length; ++k) {
        out = PutHexByte(PutText(out, "0x"), code[k]);
        *out++ = ' ';
      }
      log_->Commit(PutText(out, "\r\n"));
      bytes += static_cast<int>(length);
      address.Advance(static_cast<unsigned>(length));
      number.Advance();
    }
    log_->Write(Format(L"___________________________\nОшибок - %d\tБайт - %d\n\n", errors, bytes));
  }
  ClearInstructions();
  // A code file cut short by a full disk would be read back and loaded as a shorter program.
  const bool codeWritten = CheckWritten(code_, log_);
  const bool logWritten = CheckWritten(log_, log_);
  return errors == 0 && codeWritten && logWritten;
}

void VMAAssembler::ClearInstructions() { std::vector<Instruction>().swap(instructions_); }

}  // namespace quillon
