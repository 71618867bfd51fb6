#include "VMAAssembler.h"

#include <algorithm>
#include <cstring>

#include "FileName.h"
#include "Numbers.h"
#include "Tokens.h"
#include "PackedName.h"
#include "PackedNameMemo.h"
#include "WideText.h"

namespace quillon {
namespace {

// A source line: blanks, tabs and line feeds trimmed, ";" begins a comment, blanks and tabs
// separate.
constexpr TokenRule kSourceRule{" \t\n", ";", " \t"};

// The bytes an instruction encoded into, remembered by its operand token and mnemonic. A program
// names the same few hundred devices over and over ("push x1", "pop m1022"), and what an
// instruction encodes into depends on nothing else: its mnemonic, the token it took and, for a
// jump, the label table, whose entries never change once defined. So the first pass encodes
// each pair once and copies the bytes for every later occurrence.
constexpr std::size_t kMaxMemoCode = 3;
struct MemoCode {
  std::uint8_t length = 0;
  std::uint8_t code[kMaxMemoCode] = {};
};
using EncodingMemo = PackedNameMemo<MemoCode, 8192>;
// The name an instruction that takes no operand is remembered by: no token packs into it.
constexpr std::uint64_t kNoOperand = ~std::uint64_t{0};

}  // namespace

VMAAssembler::VMAAssembler(LoadFiles& files)
    : files_(files), commands_(std::make_unique<VMACommandTable>(labels_)) {
  working_.resize(commands_->Prototypes().size());
  for (const auto& prototype : commands_->Prototypes()) takesOperand_.push_back(prototype->TakesOperand());
}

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
  // Room for every token the source can hold: each takes a byte at least and is followed by a
  // separator or a line end, which the token's end takes the place of.
  tokenText_.reserve(static_cast<std::size_t>(source_->Size()));
  std::string_view line;
  std::string room;
  while (source_->ReadLine(line, room)) {
    // A line's tokens with their ends take no more room than the line and one byte: they are
    // written straight into the token text, which is then cut back to what they took.
    const std::size_t start = tokenText_.size();
    tokenText_.resize(start + line.size() + 1);
    char* const first = tokenText_.data() + start;
    tokenText_.resize(start + static_cast<std::size_t>(PutTokens(first, line, kSourceRule, kTokenEnd) - first));
  }
  return true;
}

std::vector<std::string> VMAAssembler::Tokens() const {
  std::vector<std::string> tokens;
  for (std::size_t at = 0; at < tokenText_.size(); at += tokens.back().size() + 1) tokens.emplace_back(TokenAt(at));
  return tokens;
}

VMACommand& VMAAssembler::Take(const Instruction& instruction) {
  const auto mnemonic = static_cast<std::size_t>(instruction.mnemonic);
  std::unique_ptr<VMACommand>& command = working_[mnemonic];
  if (!command) command = commands_->Prototypes()[mnemonic]->Clone();
  command->Clear();
  if (instruction.token == kEmptyToken) {
    command->TakeOperand(std::string_view());  // the token is not looked at
  } else if (instruction.token != kNoToken) {
    command->TakeOperand(TokenAt(instruction.token));
  }
  command->address = instruction.address;
  return *command;
}

int VMAAssembler::BuildInstructions() {
  encoded_.clear();
  pending_.clear();
  // An instruction takes two bytes of the token text at least (a mnemonic of two letters and its
  // end) and four of the code at most: room for most sources, made once.
  encoded_.reserve(tokenText_.size());
  EncodingMemo memo;
  int errors = 0;
  std::int32_t address = 0;
  const std::string_view text = tokenText_;
  std::size_t at = 0;  // where the token in hand begins
  while (at < text.size()) {
    // The token in hand, and whether it holds a colon: one look at each byte for both.
    std::size_t end = at;
    bool colon = false;
    for (; text[end] != kTokenEnd; ++end) colon |= text[end] == ':';
    const std::string_view token = text.substr(at, end - at);
    const std::size_t next = end + 1;  // where the token after it begins
    if (colon) {
      labels_.Define(std::string(token.substr(0, token.find(':'))), address);  // a later definition changes nothing
      at = next;
      continue;
    }
    const int mnemonic = commands_->FindIndex(token);
    if (mnemonic < 0) {
      log_->Write(L"Не удалось найти команду ");
      log_->Write(std::string(token) + ".\n");
      ++errors;
      at = next;
      continue;
    }
    const bool takesOperand = takesOperand_[static_cast<std::size_t>(mnemonic)];
    const bool followed = next < text.size();  // whether a token follows the mnemonic
    const std::string_view following = takesOperand && followed ? TokenAt(next) : std::string_view();
    // Where the memo keeps this instruction: by its operand, or as one without. An operand too
    // long to pack, and an instruction at the very end of the source, go without.
    const std::uint64_t key = !followed ? 0 : takesOperand ? PackedName(following) : kNoOperand;
    const std::size_t after = takesOperand && followed ? next + following.size() + 1 : next;
    if (const MemoCode* known = memo.Find(key, mnemonic)) {
      encoded_.push_back(known->length);
      encoded_.insert(encoded_.end(), known->code, known->code + known->length);
      address += known->length;
      at = after;
      continue;
    }
    Instruction instruction{mnemonic, kNoToken, address};
    if (followed) {
      instruction.token = static_cast<std::uint32_t>(next);
    } else if (!takesOperand) {
      instruction.token = kEmptyToken;
    }
    // Otherwise the source ends where the operand should stand: the instruction keeps no
    // length and fails to encode in the second pass.
    VMACommand& taken = Take(instruction);
    address += static_cast<std::int32_t>(taken.Length());
    if (taken.Length() != 0 && taken.Length() <= kMaxMemoCode && taken.Encode()) {
      MemoCode encoded;
      encoded.length = static_cast<std::uint8_t>(taken.Length());
      std::copy(taken.code.begin(), taken.code.end(), encoded.code);
      encoded_.push_back(encoded.length);
      encoded_.insert(encoded_.end(), encoded.code, encoded.code + encoded.length);
      memo.Remember(key, mnemonic, encoded);
    } else {
      encoded_.push_back(0);
      pending_.push_back(instruction);
    }
    at = after;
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
    std::size_t nextPending = 0;
    for (std::size_t at = 0; at < encoded_.size();) {
      const std::uint8_t* code = encoded_.data() + at + 1;
      std::size_t length = encoded_[at];
      at += 1 + length;
      if (length == 0) {
        VMACommand& command = Take(pending_[nextPending++]);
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
      // The line of the code file, each byte as "0x" and two digits with a blank between two;
      // the listing line: the instruction's number, its address, then every byte as the code file
      // has it, each followed by a blank. Both are built in place, line ends and all.
      constexpr std::size_t kNumber = DecimalCounter::kRoom;
      char* line = code_->Room(5 * length + 2);
      char* out = log_->Room(2 * kNumber + 6 + 5 * length);
      out = number.Put(out);
      out = PutText(out, ":\t");
      out = address.Put(out);
      out = PutText(out, ":\t");
      for (std::size_t k = 0; k < length; ++k) {
        char byte[5] = {'0', 'x', 0, 0, ' '};
        PutHexByte(byte + 2, code[k]);
        std::memcpy(line, byte, 5);
        std::memcpy(out, byte, 5);
        line += 5;
        out += 5;
      }
      if (length != 0) --line;  // the code file has no blank after the last byte
      code_->Commit(PutText(line, "\r\n"));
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

void VMAAssembler::ClearInstructions() {
  std::vector<std::uint8_t>().swap(encoded_);
  std::vector<Instruction>().swap(pending_);
}

}  // namespace quillon
