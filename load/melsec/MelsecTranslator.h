#pragma once
// The MELSEC translator, second stage of a load: reads the MELSEC listing into a flat token list,
// finds the command of every instruction, maps device operands through the device map
// "dummy.map" and writes the VMAsm source, numbering what it wrote in the log of the load.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceMap.h"
#include "LoadFiles.h"
#include "MelsecCommand.h"
#include "MelsecCommandTable.h"
#include "MelsecText.h"
#include "TextFile.h"
#include "TokenHandOver.h"

namespace quillon {

class MelsecTranslator {
 public:
  // Opens "dummy.map" (in the current directory, else beside the program) and prepares the
  // command table. A map that cannot be opened is not reported here: ReadListing fails.
  explicit MelsecTranslator(LoadFiles& files);
  // The same with the device map read from `mapFile` exactly.
  MelsecTranslator(LoadFiles& files, const std::filesystem::path& mapFile);
  ~MelsecTranslator();
  MelsecTranslator(const MelsecTranslator&) = delete;
  MelsecTranslator& operator=(const MelsecTranslator&) = delete;

  // Closes a VMAsm source the translator already holds and creates (emptied) the listing's name
  // with the extension ".vma" (never the dropped file itself) as its output. True when it is
  // open; the name is then kept.
  bool CreateOutput(const std::filesystem::path& listingName, const std::filesystem::path& droppedName);

  // The hand-over from the DVP stage: the listing as input and the log of the load. Both stay
  // owned by the load. `tokens`, when given, are the listing's as ReadListing would read them
  // (TokenHandOver.h), handed over in memory; the listing is then not read back.
  void TakeInput(TextFile* listing, TextFile* log, std::optional<TokenList> tokens = std::nullopt);

  // Rewinds the listing and reads it whole into the token list, or takes the tokens handed
  // over, then loads the device map. False when there is no listing or the map cannot be loaded.
  bool ReadListing();

  // Writes the VMAsm source (header, then the text of every command) and the stage's log lines
  // and summary. True when every mnemonic was known and every command generated. The token
  // list is let go when the commands have been generated.
  bool Translate();

  const std::filesystem::path& OutputName() const { return outputName_; }
  TextFile* Output() const { return output_; }
  // The VMAsm source of the last Translate that succeeded, as the assembler reads it into its
  // token text (TokenHandOver.h), handed on in memory; none when it must be read from the file.
  // Taking it leaves none.
  std::optional<std::string> TakeSourceTokens() { return sourceTokens_.Take(); }
  TextFile* Listing() const { return listing_; }
  TextFile* Log() const { return log_; }

  const TokenList& Tokens() const { return tokens_; }
  const DeviceMap& Map() const { return *map_; }

 private:
  // An instruction of the listing as the first pass leaves it for the second: which mnemonic,
  // and where its operands begin in the token list. The second pass has the mnemonic's one
  // working command take them again and generate its text, so a listing of any length costs a
  // few bytes per instruction, not a command object each.
  struct Instruction {
    std::int32_t mnemonic;    // place of its prototype in the command table
    std::uint32_t operands;   // index of the token after the mnemonic
  };

  // What the text of an instruction is remembered by (GeneratedTextMemo.h): an operand of 0
  // when it is not.
  struct TextKey {
    std::uint64_t operand = 0;
    int mnemonic = 0;
    bool keyedByNext = false;
  };
  TextKey KeyOfText(std::size_t i) const;

  // The first pass: finds the command of every instruction and writes a log line for every
  // unknown mnemonic; returns their number.
  int BuildInstructions();
  // The one working command of a mnemonic.
  MelsecCommand& Working(int mnemonic);
  // The working command of the instruction, having taken its operands, followed by `next`
  // (null for the last instruction).
  MelsecCommand& Take(const Instruction& instruction, MelsecCommand* next);

  LoadFiles& files_;
  TextFile* listing_ = nullptr;
  TextFile* log_ = nullptr;
  TextFile* output_ = nullptr;
  std::filesystem::path outputName_;
  TokenList tokens_;
  std::optional<TokenList> handedTokens_;  // the listing's, from the DVP stage
  TokenHandOver<std::string> sourceTokens_{kSourceRule};
  std::unique_ptr<DeviceMap> map_;
  std::vector<Instruction> instructions_;                 // in listing order
  std::vector<std::unique_ptr<MelsecCommand>> working_;  // one per mnemonic, in the table's order
  std::unique_ptr<TranslationState> state_;
  std::unique_ptr<MelsecCommandTable> table_;
  // What the prototype of each mnemonic says, asked once, not by a call per instruction.
  std::vector<MelsecCommand::TextRests> textRests_;
  std::vector<std::uint8_t> usesResult_;
};

}  // namespace quillon
