#include "VMAAssembler.h"

#include <algorithm>
#include <cstring>

#include "CodeText.h"
#include "FileName.h"
#include "NumberedLog.h"
#include "Numbers.h"
#include "Tokens.h"
#include "VmcCodeFile.h"
#include "PackedName.h"
#include "PackedNameMemo.h"
#include "WideText.h"

namespace quillon {
namespace {

// The bytes an instruction encoded into, remembered by its operand token and mnemonic. A program
// names the same few hundred devices over and over ("push x1", "pop m1022"), and what an
// instruction encodes into depends on nothing else: its mnemonic, the token it took and, for a
// jump, the label table, whose entries never change once defined. So the first pass encodes
// each pair once and copies the bytes for every later occurrence.
struct MemoCode {
  std::uint8_t length = 0;
  std::uint8_t code[kMaxInstructionLength] = {};
};
using EncodingMemo = PackedNameMemo<MemoCode, 8192>;

}  // namespace

VMAAssembler::VMAAssembler(LoadFiles& files)
    : files_(files), commands_(std::make_unique<VMACommandTable>(labels_)) {
  working_.resize(commands_->Prototypes().size());
  for (const auto& prototype : commands_->Prototypes()) {
    takesOperand_.push_back(prototype->TakesOperand());
    packedMnemonics_.push_back(PackedName(prototype->Name()));
  }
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
  code_ = files_.CreateWhole(name, droppedName);
  if (code_ == nullptr) return false;
  codeName_ = name;
  return true;
}

void VMAAssembler::TakeInput(TextFile* source, TextFile* log, std::optional<std::string> tokens) {
  source_ = source;
  log_ = log;
  handedTokens_ = std::move(tokens);
}

bool VMAAssembler::ReadSource() {
  if (source_ == nullptr) return false;
  if (handedTokens_) {
    tokenText_ = std::move(*handedTokens_);
    handedTokens_.reset();
    return true;
  }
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
  if (instruction.operand) {
    command->TakeOperand(TokenAt(*instruction.operand));
  } else if (!takesOperand_[mnemonic]) {
    command->TakeOperand(std::string_view());  // takes nothing
  }
  // Otherwise the source ended where the operand should stand: the instruction keeps no length
  // and fails to encode.
  command->address = instruction.address;
  return *command;
}

int VMAAssembler::BuildInstructions() {
  encoded_.clear();
  pending_.clear();
  // An instruction takes more bytes of the token text (its mnemonic and operand, each with its
  // end) than of the code (its length and bytes): room made once.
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
    Instruction instruction{mnemonic, address, std::nullopt};
    if (takesOperand && next < text.size()) instruction.operand = static_cast<std::uint32_t>(next);
    const std::string_view operand = instruction.operand ? TokenAt(next) : std::string_view();
    const std::size_t after = instruction.operand ? next + operand.size() + 1 : next;
    // Where the memo keeps the instruction: by its operand, or by its mnemonic when it takes none
    // (it encodes the same wherever it stands). An operand too long to pack goes without, and so
    // does an instruction whose operand the source lacks (PackedName gives both 0).
    const std::uint64_t key = takesOperand ? PackedName(operand) : packedMnemonics_[static_cast<std::size_t>(mnemonic)];
    if (const MemoCode* known = memo.Find(key, mnemonic)) {
      encoded_.push_back(known->length);
      encoded_.insert(encoded_.end(), known->code, known->code + known->length);
      address += known->length;
      at = after;
      continue;
    }
    VMACommand& taken = Take(instruction);
    address += static_cast<std::int32_t>(taken.Length());
    if (taken.Encode()) {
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
  image_.clear();
  if (errors == 0) {
    // Room for what the first pass's record holds (every instruction it encoded is a byte or more
    // behind its length) and the longest code for every instruction left to the second pass. An
    // instruction is a few bytes: copied by hand.
    image_.resize(encoded_.size() + pending_.size() * kMaxInstructionLength + 1);
    std::uint8_t* imaged = image_.data();
    int bytes = 0;
    NumberedLog numbered(*log_);  // by instruction
    DecimalCounter address(4);    // of an instruction's first byte
    LineWriter codeLines(*code_);
    std::size_t nextPending = 0;
    for (std::size_t at = 0; at < encoded_.size(); numbered.Next()) {
      const std::uint8_t* code = encoded_.data() + at + 1;
      std::size_t length = encoded_[at];
      at += 1 + length;
      if (length == 0) {
        VMACommand& command = Take(pending_[nextPending++]);
        if (!command.Encode()) {
          ++errors;
          numbered.WriteNumbered();
          numbered.WriteMessage(L":\tНеверный операнд в команде ");
          numbered.Write(command.name, "\r\n");
          continue;
        }
        code = command.code.data();
        length = command.code.size();
      }
      // A line of the code file; and of the listing: the instruction's number, its address and
      // the same text with a blank after it.
      char text[kMaxCodeText];
      const std::string_view codeText(text, static_cast<std::size_t>(PutCodeText(text, code, length) - text));
      codeLines.Write(codeText, "\r\n");
      numbered.WriteNumbered(":\t", address, ":\t", codeText, " \r\n");
      for (std::size_t k = 0; k < length; ++k) *imaged++ = code[k];
      bytes += static_cast<int>(length);
      address.Advance(static_cast<unsigned>(length));
    }
    *imaged++ = kCodeImageEnd;
    image_.resize(static_cast<std::size_t>(imaged - image_.data()));
    log_->Write(Format(L"___________________________\nОшибок - %d\tБайт - %d\n\n", errors, bytes));
    codeBytes_ = bytes;
  }
  ClearInstructions();
  // A code file cut short by a full disk would be read back and loaded as a shorter program.
  const bool codeWritten = PublishWhole(code_, log_);
  const bool logWritten = CheckWritten(log_, log_);
  const bool assembled = errors == 0 && codeWritten && logWritten;
  if (!assembled) std::vector<std::uint8_t>().swap(image_);
  return assembled;
}

void VMAAssembler::ClearInstructions() {
  std::vector<std::uint8_t>().swap(encoded_);
  std::vector<Instruction>().swap(pending_);
}

}  // namespace quillon
