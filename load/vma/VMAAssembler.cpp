#include "VMAAssembler.h"

#include <algorithm>
#include <cstring>

#include "ByteWords.h"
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

// A token of the token text, looked at once for what the first pass wants of it: where it ends
// and its packed name (0 for one too long to pack).
struct SourceToken {
  std::size_t size;
  std::uint64_t packed;
};

// LookAtToken for a token that does not lie in the word at its start: byte by byte.
SourceToken LookAtTokenSlowly(std::string_view text, std::size_t at, char end) {
  std::size_t stop = at;
  while (text[stop] != end) ++stop;
  return {stop - at, PackedName(text.substr(at, stop - at))};
}

// The token at `at` of a token text whose every token is followed by `end`. Nearly every token
// is shorter than a word: it is found, and packed, in the one word it lies in.
inline SourceToken LookAtToken(std::string_view text, std::size_t at, char end) {
  using namespace byte_words;
  if (text.size() - at >= 8) {
    const std::uint64_t word = Load8(text.data() + at);
    const std::uint64_t ends = BytesEqual(word, static_cast<unsigned char>(end));
    const int size = FirstMarked(ends);  // 8 for none
    if (size > 0 && size < 8) {
      // The first byte in memory is the lowest of the word, and the highest of a packed name.
      const std::uint64_t packed = ReversedBytes(word) & ~(~std::uint64_t{0} >> (8 * size));
      return {static_cast<std::size_t>(size), packed | static_cast<std::uint64_t>(size)};
    }
  }
  return LookAtTokenSlowly(text, at, end);
}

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
  pending_.clear();
  // An instruction takes about twice the bytes of the token text (its mnemonic and operand, each
  // with its end) as of the code (its length and bytes): room made once, which grows when a
  // source proves otherwise. A code is copied whole, its length and all the bytes an instruction
  // can have, of which the length tells how many count.
  std::size_t used = 0;
  std::size_t room = tokenText_.size() / 2 + sizeof(MemoCode);
  encoded_.reset(new std::uint8_t[room]);
  const auto put = [&](const MemoCode& code) {
    if (room - used < sizeof(MemoCode)) {
      room *= 2;
      std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[room]);
      std::memcpy(larger.get(), encoded_.get(), used);
      encoded_ = std::move(larger);
    }
    std::memcpy(encoded_.get() + used, &code, sizeof(MemoCode));
    used += 1 + std::size_t{code.length};
  };
  EncodingMemo memo;
  int errors = 0;
  std::int32_t address = 0;
  const std::string_view text = tokenText_;
  std::size_t at = 0;  // where the token in hand begins
  while (at < text.size()) {
    const SourceToken token = LookAtToken(text, at, kTokenEnd);
    const std::size_t next = at + token.size + 1;  // where the token after it begins
    // A token with a colon defines a label; no mnemonic holds one, so only a token that is none
    // is looked at for it.
    const int mnemonic = token.packed != 0 ? commands_->FindPacked(token.packed) : -1;
    if (mnemonic < 0) {
      const std::string_view name = text.substr(at, token.size);
      if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        labels_.Define(std::string(name.substr(0, colon)), address);  // a later definition changes nothing
      } else {
        log_->Write(L"Не удалось найти команду ");
        log_->Write(std::string(name) + ".\n");
        ++errors;
      }
      at = next;
      continue;
    }
    const bool takesOperand = takesOperand_[static_cast<std::size_t>(mnemonic)];
    Instruction instruction{mnemonic, address, std::nullopt};
    if (takesOperand && next < text.size()) instruction.operand = static_cast<std::uint32_t>(next);
    // Where the memo keeps the instruction: by its operand, or by its mnemonic when it takes none
    // (it encodes the same wherever it stands). An operand too long to pack goes without, and so
    // does an instruction whose operand the source lacks (both have a packed name of 0).
    std::uint64_t key = packedMnemonics_[static_cast<std::size_t>(mnemonic)];
    std::size_t after = next;
    if (takesOperand) {
      key = 0;
      if (instruction.operand) {
        const SourceToken operand = LookAtToken(text, next, kTokenEnd);
        key = operand.packed;
        after = next + operand.size + 1;
      }
    }
    if (const MemoCode* known = memo.Find(key, mnemonic)) {
      put(*known);
      address += known->length;
      at = after;
      continue;
    }
    VMACommand& taken = Take(instruction);
    address += static_cast<std::int32_t>(taken.Length());
    MemoCode encoded;
    if (taken.Encode()) {
      encoded.length = static_cast<std::uint8_t>(taken.Length());
      std::copy(taken.code.begin(), taken.code.end(), encoded.code);
      memo.Remember(key, mnemonic, encoded);
    } else {
      pending_.push_back(instruction);
    }
    put(encoded);  // a length of 0 for an instruction left to the second pass
    at = after;
  }
  encodedSize_ = used;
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
    image_.resize(encodedSize_ + pending_.size() * kMaxInstructionLength + 1);
    std::uint8_t* imaged = image_.data();
    int bytes = 0;
    NumberedLog numbered(*log_);  // by instruction
    DecimalCounter address(4);    // of an instruction's first byte
    LineWriter codeLines(*code_);
    std::size_t nextPending = 0;
    for (std::size_t at = 0; at < encodedSize_; numbered.Next()) {
      const std::uint8_t* code = encoded_.get() + at + 1;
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
      static_assert(kMaxCodeText <= PaddedText::kRoom);
      char text[PaddedText::kRoom] = {};  // the bytes after the text are moved too
      const PaddedText codeText{std::string_view(text, static_cast<std::size_t>(PutCodeText(text, code, length) - text))};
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
  encoded_.reset();
  encodedSize_ = 0;
  std::vector<Instruction>().swap(pending_);
}

}  // namespace quillon
