#include "VMAAssembler.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>

#include "ByteWords.h"
#include "CodeText.h"
#include "CodeWriter.h"
#include "FileName.h"
#include "Tokens.h"
#include "VmcCodeFile.h"
#include "PackedName.h"
#include "VMAMnemonics.h"
#include "WideText.h"

namespace quillon {
namespace {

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
  const auto& prototypes = commands_->Prototypes();
  working_.resize(prototypes.size());
  // The first pass finds a mnemonic's prototype by the place the table of mnemonics gives it.
  for (std::size_t place = 0; place < prototypes.size(); ++place) {
    const VMAMnemonic* mnemonic = FindVMAMnemonic(PackedName(prototypes[place]->Name()));
    if (mnemonic == nullptr || mnemonic->place != static_cast<std::int32_t>(place) ||
        mnemonic->takesOperand != prototypes[place]->TakesOperand()) {
      throw std::logic_error("the table of mnemonics does not match the command table");
    }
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
  } else if (!command->TakesOperand()) {
    command->TakeOperand(std::string_view());  // takes nothing
  }
  // Otherwise the source ended where the operand should stand: the instruction keeps no length
  // and fails to encode.
  command->address = instruction.address;
  return *command;
}

int VMAAssembler::TakeNonMnemonic(std::string_view token, std::int32_t address) {
  // A token with a colon defines a label; no mnemonic holds one.
  if (const std::size_t colon = token.find(':'); colon != std::string_view::npos) {
    labels_.Define(std::string(token.substr(0, colon)), address);  // a later definition changes nothing
    return 0;
  }
  log_->Write(L"Не удалось найти команду ");
  log_->Write(std::string(token) + ".\n");
  return 1;
}

std::uint32_t VMAAssembler::EncodeFirst(const Instruction& instruction, std::uint64_t key, std::int32_t& address) {
  VMACommand& taken = Take(instruction);
  address += static_cast<std::int32_t>(taken.Length());
  if (!taken.Encode()) {
    pending_.push_back(instruction);
    return kLeftToSecondPass;
  }
  const auto line = static_cast<std::uint32_t>(codeLines_.size());
  codeLines_.push_back(MakeCodeLine(taken.code.data(), taken.code.size()));
  codeLengths_.push_back(codeLines_.back().length);
  encodings_.Remember(key, instruction.mnemonic, line);
  return line;
}

int VMAAssembler::BuildInstructions() {
  ClearInstructions();
  // An instruction has two tokens at most, each of a byte at least and its end.
  lines_.reset(new std::uint32_t[tokenText_.size() / 2 + 1]);
  std::uint32_t* line = lines_.get();  // of the instruction in hand
  int errors = 0;
  std::int32_t address = 0;
  const std::string_view text = tokenText_;
  std::size_t at = 0;  // where the token in hand begins
  while (at < text.size()) {
    const SourceToken token = LookAtToken(text, at, kTokenEnd);
    const std::size_t next = at + token.size + 1;  // where the token after it begins
    const VMAMnemonic* const mnemonic = FindVMAMnemonic(token.packed);
    if (mnemonic == nullptr) {
      errors += TakeNonMnemonic(text.substr(at, token.size), address);
      at = next;
      continue;
    }
    // Where the memo keeps the instruction: by its operand, or by its mnemonic when it takes none
    // (it encodes the same wherever it stands). An operand too long to pack goes without, and so
    // does an instruction whose operand the source lacks (both have a packed name of 0).
    std::uint64_t key = token.packed;
    at = next;
    const bool hasOperand = mnemonic->takesOperand && next < text.size();
    if (mnemonic->takesOperand) {
      key = 0;
      if (hasOperand) {
        const SourceToken operand = LookAtToken(text, next, kTokenEnd);
        key = operand.packed;
        at = next + operand.size + 1;
      }
    }
    if (const std::uint32_t* known = encodings_.Find(key, mnemonic->place)) {
      *line++ = *known;
      address += codeLengths_[*known];
      continue;
    }
    Instruction instruction{mnemonic->place, address, static_cast<std::uint32_t>(line - lines_.get()), std::nullopt};
    if (hasOperand) instruction.operand = static_cast<std::uint32_t>(next);
    *line++ = EncodeFirst(instruction, key, address);
  }
  lineCount_ = static_cast<std::size_t>(line - lines_.get());
  return errors;
}

bool VMAAssembler::Assemble() {
  if (code_ == nullptr || log_ == nullptr) return false;
  log_->SeekToEnd();  // the listing follows the lines of the earlier stages
  int errors = BuildInstructions();
  image_.clear();
  if (errors == 0) {
    // Room for the code of every instruction, each copied whole (kMaxInstructionLength bytes of
    // which its length count), and the end of the image.
    image_.resize(lineCount_ * kMaxInstructionLength + 1);
    CodeWriter written(*code_, *log_, image_);
    // The instructions the first pass encoded, up to each it left, which is encoded now.
    const std::span<const std::uint32_t> lines(lines_.get(), lineCount_);
    std::size_t from = 0;
    for (const Instruction& left : pending_) {
      written.Write(lines.subspan(from, left.line - from), codeLines_);
      from = left.line + 1;
      VMACommand& command = Take(left);
      if (command.Encode()) {
        written.Write(MakeCodeLine(command.code.data(), command.code.size()));
      } else {
        ++errors;
        written.WriteFailed(command.name);
      }
    }
    written.Write(lines.subspan(from), codeLines_);
    written.Close();
    const int bytes = written.Bytes();
    image_[static_cast<std::size_t>(bytes)] = kCodeImageEnd;
    image_.resize(static_cast<std::size_t>(bytes) + 1);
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
  lines_.reset();
  lineCount_ = 0;
  encodings_.Clear();
  std::vector<CodeLine>().swap(codeLines_);
  std::vector<std::uint8_t>().swap(codeLengths_);
  std::vector<Instruction>().swap(pending_);
}

}  // namespace quillon
