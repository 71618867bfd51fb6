#include "MelsecTranslator.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Cp1251.h"
#include "FileName.h"
#include "GeneratedTextMemo.h"
#include "NumberedLog.h"
#include "Numbers.h"
#include "TimeStamp.h"
#include "Tokens.h"
#include "WideText.h"

namespace quillon {

MelsecTranslator::MelsecTranslator(LoadFiles& files)
    : MelsecTranslator(files, DeviceMap::Locate()) {}

MelsecTranslator::MelsecTranslator(LoadFiles& files, const std::filesystem::path& mapFile)
    : files_(files),
      map_(std::make_unique<DeviceMap>()),
      state_(std::make_unique<TranslationState>()),
      table_(std::make_unique<MelsecCommandTable>(map_.get(), state_.get())) {
  map_->Open(mapFile);
  for (const auto& prototype : table_->Prototypes()) {
    working_.push_back(prototype->Clone());
    textRests_.push_back(prototype->TextRestsOn());
    usesResult_.push_back(prototype->UsesResult() ? 1 : 0);
  }
}

MelsecTranslator::~MelsecTranslator() = default;

bool MelsecTranslator::CreateOutput(const std::filesystem::path& listingName,
                                    const std::filesystem::path& droppedName) {
  if (output_ != nullptr) {
    files_.Close(output_);
    output_ = nullptr;
  }
  outputName_.clear();
  const std::filesystem::path name = DerivedName(listingName, kSourceExtension, droppedName);
  output_ = files_.CreateWhole(name, droppedName);
  if (output_ == nullptr) return false;
  outputName_ = name;
  return true;
}

void MelsecTranslator::TakeInput(TextFile* listing, TextFile* log, std::optional<TokenList> tokens) {
  listing_ = listing;
  log_ = log;
  handedTokens_ = std::move(tokens);
}

bool MelsecTranslator::ReadListing() {
  if (listing_ == nullptr) return false;
  if (handedTokens_) {
    tokens_ = std::move(*handedTokens_);
    handedTokens_.reset();
    return map_->LoadDeviceMap();
  }
  listing_->Rewind();
  tokens_.clear();
  tokens_.ReserveFor(static_cast<std::size_t>(listing_->Size()));
  std::string_view piece;
  std::string room;
  while (listing_->ReadLine(piece, room)) {
    ForEachToken(piece, kListingRule, [this](std::string_view token) { tokens_.push_back(token); });
  }
  // The listing is read in full even when the map then fails.
  return map_->LoadDeviceMap();
}

MelsecCommand& MelsecTranslator::Working(int mnemonic) { return *working_[static_cast<std::size_t>(mnemonic)]; }

MelsecCommand& MelsecTranslator::Take(const Instruction& instruction, MelsecCommand* next) {
  MelsecCommand& command = Working(instruction.mnemonic);
  command.TakeOperands(tokens_, instruction.operands);
  // Of the next command only whether it works on the current result matters to this one.
  command.SetNext(next);
  return command;
}

int MelsecTranslator::BuildInstructions() {
  instructions_.clear();
  instructions_.reserve(tokens_.size());  // every instruction takes a token at least
  int errors = 0;
  std::size_t position = 0;
  while (position < tokens_.size()) {
    const int mnemonic = table_->FindIndex(tokens_[position]);
    if (mnemonic >= 0) {
      const Instruction instruction{mnemonic, static_cast<std::uint32_t>(position + 1)};
      instructions_.push_back(instruction);
      position += Working(mnemonic).TakeOperands(tokens_, instruction.operands);
    } else {
      if (log_ != nullptr) {
        log_->Write(L"Не удалось найти команду ");
        log_->Write(std::string(tokens_[position]) + ".\n");
      }
      ++errors;
    }
    ++position;
  }
  return errors;
}

namespace {

// Room in the hand-over for the tokens of the instructions' texts, asked for a block at a time,
// not once for every instruction.
class TokenRoomBlock {
 public:
  explicit TokenRoomBlock(TokenHandOver<std::string>& handOver) : handOver_(handOver) {}

  // Where the tokens of a text go that take up to `bytes` bytes; null when none are handed over.
  char* Room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - next_) < bytes) {
      Close();
      const std::size_t block = std::max(bytes, kBlock);
      next_ = handOver_.TokenRoom(block);
      end_ = next_ == nullptr ? nullptr : next_ + block;
    }
    return next_;
  }
  // The tokens written at Room end at `end`; a null `end` gives the hand-over up.
  void Taken(char* end) {
    next_ = end;
    if (end == nullptr) {
      handOver_.TokensTo(nullptr);
      end_ = nullptr;
    }
  }
  // The tokens written so far are the hand-over's.
  void Close() {
    if (next_ != nullptr) handOver_.TokensTo(next_);
    next_ = end_ = nullptr;
  }

 private:
  static constexpr std::size_t kBlock = 4096;

  TokenHandOver<std::string>& handOver_;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// The texts of the commands, gathered and written a batch at a time (NumberedLog::
// WriteNumberedSteps): one walk over the lines of many commands, each of which has a line or
// two, not a call with its rooms and counters for every command.
class StepBatch {
 public:
  StepBatch(NumberedLog& log, DecimalCounter& lines, TextFile& source, TokenRoomBlock& tokens)
      : log_(log), lines_(lines), source_(source), tokens_(tokens) {}

  // Adds the text of the next step, unless it is one to write alone (longer than a few lines,
  // or without its last line end). A remembered text lies in room of GeneratedTextMemo::kRoom
  // bytes, all of which may be read: it is moved as a block of that size.
  bool Add(std::string_view text, bool remembered) {
    if (text.empty() || text.size() > kLongestText || text.back() != '\n') return false;
    if (kRoom - used_ < kLongestText + 1) Write();
    char* const at = buffer_.data() + used_;
    if (remembered) {
      std::memcpy(at, text.data(), GeneratedTextMemo::kRoom);
    } else {
      std::memcpy(at, text.data(), text.size());
    }
    used_ += text.size();
    buffer_[used_++] = NumberedLog::kStepEnd;
    return true;
  }
  // Writes the steps gathered.
  void Write() {
    if (used_ == 0) return;
    char* tokens = tokens_.Room(used_ + SlackText::kSlack + 1);
    numbered_ += log_.WriteNumberedSteps(SlackText{std::string_view(buffer_.data(), used_)}, lines_, source_, tokens);
    tokens_.Taken(tokens);
    used_ = 0;
  }
  // How many lines the steps written so far numbered.
  int Numbered() const { return numbered_; }

 private:
  static constexpr std::size_t kLongestText = 64;
  static constexpr std::size_t kRoom = 512;
  static_assert(kLongestText >= GeneratedTextMemo::kRoom);

  NumberedLog& log_;
  DecimalCounter& lines_;
  TextFile& source_;
  TokenRoomBlock& tokens_;
  std::array<char, kRoom + SlackText::kSlack> buffer_{};
  std::size_t used_ = 0;
  int numbered_ = 0;
};

}  // namespace

MelsecTranslator::TextKey MelsecTranslator::KeyOfText(std::size_t i) const {
  TextKey key;
  if (i >= instructions_.size()) return key;
  const Instruction& instruction = instructions_[i];
  key.mnemonic = instruction.mnemonic;
  // Packed before the command lowers its operand; whether the next command uses the result
  // counts only where the text may rest on that too.
  const MelsecCommand::TextRests rests = textRests_[static_cast<std::size_t>(instruction.mnemonic)];
  if (rests == MelsecCommand::TextRests::kState || instruction.operands >= tokens_.size()) return key;
  key.operand = PackedName(tokens_[instruction.operands]);
  key.keyedByNext = rests == MelsecCommand::TextRests::kOperandAndNext && i + 1 < instructions_.size() &&
                    usesResult_[static_cast<std::size_t>(instructions_[i + 1].mnemonic)] != 0;
  return key;
}

bool MelsecTranslator::Translate() {
  const std::wstring stamp = TimeStamp();
  // The source's tokens take about half as many bytes again as the listing's.
  sourceTokens_.Start(2 * tokens_.TextSize());
  if (output_ == nullptr) return false;
  const std::string header = EncodeCp1251(L"; VMAsm код сгенерирован Kestrane\n; Время: " + stamp + L" \n\n");
  output_->Write(header);
  sourceTokens_.TakeLines(header);
  if (log_ == nullptr) return false;
  log_->SeekToEnd();  // the log may have been read; every stage appends to it

  // The marker cells and labels of the generated code are counted afresh for every translation.
  state_->Reset();
  const int unknown = BuildInstructions();
  int failed = 0;
  int lineCount = 0;  // the VMAsm lines written
  if (unknown == 0) {
    std::string text;
    NumberedLog numbered(*log_);
    DecimalCounter lineNumber(4);  // of the source's lines
    GeneratedTextMemo memo;
    TokenRoomBlock tokenRoom(sourceTokens_);
    StepBatch batch(numbered, lineNumber, *output_, tokenRoom);
    const auto& prototypes = table_->Prototypes();
    // The key of each instruction's text is taken one instruction ahead, and its place in the
    // memo fetched while this one is written.
    TextKey key = KeyOfText(0);
    for (std::size_t i = 0; i < instructions_.size(); ++i) {
      const Instruction& instruction = instructions_[i];
      MelsecCommand* next =
          i + 1 < instructions_.size() ? prototypes[static_cast<std::size_t>(instructions_[i + 1].mnemonic)].get() : nullptr;
      const TextKey ahead = KeyOfText(i + 1);
      memo.Prefetch(ahead.operand, ahead.mnemonic, ahead.keyedByNext);
      const TextKey own = key;  // taken before the command lowers its operand
      key = ahead;
      std::string_view generated = memo.Find(own.operand, own.mnemonic, own.keyedByNext);
      const bool remembered = !generated.empty();
      if (!remembered) {
        MelsecCommand& command = Take(instruction, next);
        text.clear();
        if (!command.Generate(text)) {
          ++failed;
          batch.Write();
          numbered.WriteNumbered();
          numbered.WriteMessage(L":\tНеверный операнд в команде ");
          numbered.Write(command.Name(), "\r\n");
          numbered.Next();
          continue;
        }
        if (own.operand != 0 && command.TextRestsOn() != MelsecCommand::TextRests::kState) {
          memo.Remember(own.operand, own.mnemonic, own.keyedByNext, text);
        }
        generated = text;
      }
      // The text goes into the source; into the log goes the command's number, then every line
      // of it with a number of its own; and its tokens into the hand-over, cut in the same walk.
      // A command writes its fixed texts, marker cells, labels and mapped operands (a letter and
      // digits) between single tabs: lines the walk may cut by their tabs alone.
      if (batch.Add(generated, remembered)) continue;
      batch.Write();
      char* tokens = tokenRoom.Room(generated.size() + 9);
      if (tokens == nullptr) {
        lineCount += numbered.WriteNumberedLines(generated, lineNumber, *output_);
      } else {
        lineCount += numbered.WriteNumberedLines(generated, lineNumber, *output_, tokens);
        tokenRoom.Taken(tokens);
      }
      numbered.Next();
    }
    batch.Write();
    lineCount += batch.Numbered();
    tokenRoom.Close();
    log_->Write(L"___________________________\nОшибок - " + std::to_wstring(failed) + L"\tСтрок - " +
                std::to_wstring(lineCount) + L"\n\n");
  }
  std::vector<Instruction>().swap(instructions_);
  // The commands were the last to need the listing's tokens; the assembler comes next, and a
  // large listing's tokens would only stand in its way.
  tokens_ = TokenList();
  if (unknown > 0) {
    PublishWhole(output_, log_);  // the header alone, as the translation leaves it
    log_->Flush();
    return false;
  }
  // A source cut short by a full disk would assemble into a shorter program.
  const bool sourceWritten = PublishWhole(output_, log_);
  const bool logWritten = CheckWritten(log_, log_);
  const bool translated = failed == 0 && sourceWritten && logWritten;
  if (translated) sourceTokens_.Finish();
  return translated;
}

}  // namespace quillon
