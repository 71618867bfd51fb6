#pragma once
// The VMA assembler, the third stage of a load: reads the VMAsm source into a token list,
// collects labels and instruction addresses in a first pass, encodes every instruction in a
// second pass, writes one line of bytes per instruction into the VMC code file and a listing
// with a summary into the log of the load.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodeText.h"
#include "LoadFiles.h"
#include "PackedNameMemo.h"
#include "TextFile.h"
#include "VMACommand.h"
#include "VMACommandTable.h"
#include "VMALink.h"

namespace quillon {

class VMAAssembler {
 public:
  // Prepares the command table; opens no file. The files of the load open and close the code
  // file; the assembler only borrows it.
  explicit VMAAssembler(LoadFiles& files);
  ~VMAAssembler();
  VMAAssembler(const VMAAssembler&) = delete;
  VMAAssembler& operator=(const VMAAssembler&) = delete;

  // Closes a code file the assembler already holds, then creates (or empties) the code file
  // named after `sourceName` with the extension ".vmc", never naming the dropped file itself.
  // True when the code file is open.
  bool CreateCodeFile(const std::filesystem::path& sourceName,
                      const std::filesystem::path& droppedName);

  // The hand-over from the MELSEC stage: the VMAsm source to read and the log of the load.
  // `tokens`, when given, are the source's as ReadSource would read them into its token text
  // (TokenHandOver.h), handed over in memory; the source is then not read back.
  void TakeInput(TextFile* source, TextFile* log, std::optional<std::string> tokens = std::nullopt);

  // Rewinds the source and reads it into the token list, or takes the tokens handed over.
  // False when there is no source.
  bool ReadSource();

  // Assembles the token list: writes the code file and the listing with its summary into the
  // log. True when every instruction assembled; false without writing anything when the code
  // file or the log is missing.
  bool Assemble();

  TextFile* CodeFile() const { return code_; }
  // The code image of the last Assemble that succeeded, exactly as ReadCodeImage reads it back
  // from the code file (the bytes of every instruction, then kCodeImageEnd), handed on in memory:
  // the programmer then neither reads nor parses again the file just written. Empty after a
  // failed Assemble; taking it leaves it empty.
  std::vector<std::uint8_t> TakeCodeImage() { return std::move(image_); }
  // How many bytes of code the last Assemble wrote into the code file: what a reader of the code
  // file must find there.
  int CodeBytes() const { return codeBytes_; }
  const std::filesystem::path& CodeFileName() const { return codeName_; }
  TextFile* Log() const { return log_; }

  // What the passes leave behind: the tokens of the source (as a list of their own) and the
  // labels it defines.
  std::vector<std::string> Tokens() const;
  const VMALabelTable& Labels() const { return labels_; }

 private:
  // What the first pass leaves for the second, a number per instruction in source order: the
  // place in `codeLines_` of the code the instruction encoded into, which every instruction that
  // encodes alike shares. An instruction left to the second pass, one of `pending_`, has
  // kLeftToSecondPass: a jump to a label defined further on, or one that fails to encode (the
  // second pass reports it). Everything else encodes the same in either pass.
  // Its room, for as many instructions as the token text can hold, is never written ahead: a
  // vector's is, and pages the record never uses would cost their faults all the same.
  static constexpr std::uint32_t kLeftToSecondPass = ~std::uint32_t{0};
  std::unique_ptr<std::uint32_t[]> lines_;
  std::size_t lineCount_ = 0;
  std::vector<CodeLine> codeLines_;
  // The length of each code line's code, apart: the first pass adds up the lengths of every
  // instruction, and their lines are too many to lie in the nearest cache.
  std::vector<std::uint8_t> codeLengths_;
  // The place in `codeLines_` of what an instruction encoded into, by its operand token and
  // mnemonic. A program names the same few hundred devices over and over ("push x1",
  // "pop m1022"), and what an instruction encodes into depends on nothing else: its mnemonic, the
  // token it took and, for a jump, the label table, whose entries never change once defined. So
  // the first pass encodes each pair once. Large enough to stay sparse for a program of
  // thousands of such pairs: a full table is searched slot after slot.
  PackedNameMemo<std::uint32_t, 1 << 15> encodings_;
  // An instruction left to the second pass: which mnemonic, where it stands, which token it took.
  struct Instruction {
    std::int32_t mnemonic;  // place of its prototype in the command table
    std::int32_t address;
    std::uint32_t line;     // its place in `lines_`
    // Where its operand begins in the token text; none for an instruction that takes none, or
    // whose operand the source lacks.
    std::optional<std::uint32_t> operand;
  };
  std::vector<Instruction> pending_;  // in source order

  // The first pass: collects labels and instructions and fixes every instruction's address.
  // Returns the number of unknown mnemonics.
  int BuildInstructions();
  // What the first pass does with an instruction the memo does not know: encodes it, remembers
  // it by `key` when it encodes, and returns what `lines_` holds for it. Adds its length to
  // `address`.
  std::uint32_t EncodeFirst(const Instruction& instruction, std::uint64_t key, std::int32_t& address);
  // What the first pass does with a token that is no mnemonic: defines the label it names, or
  // reports it as an unknown mnemonic. Returns the errors it reported.
  int TakeNonMnemonic(std::string_view token, std::int32_t address);
  // The working instruction of a mnemonic, fresh, having taken its token.
  VMACommand& Take(const Instruction& instruction);
  void ClearInstructions();

  LoadFiles& files_;
  TextFile* source_ = nullptr;
  TextFile* log_ = nullptr;
  TextFile* code_ = nullptr;
  std::filesystem::path codeName_;
  int codeBytes_ = 0;
  std::vector<std::uint8_t> image_;
  // The tokens of the source, one after the other in one text, each followed by a line end (which
  // no token holds): a source has several tokens per instruction, and a string each, or even the
  // place of each, would cost more than the token. The passes walk it from token to token.
  static constexpr char kTokenEnd = '\n';
  std::string tokenText_;
  std::optional<std::string> handedTokens_;  // the source's, from the MELSEC stage
  // The token that begins at `from` in the token text.
  std::string_view TokenAt(std::size_t from) const {
    std::size_t end = from;
    while (tokenText_[end] != kTokenEnd) ++end;
    return std::string_view(tokenText_).substr(from, end - from);
  }
  VMALabelTable labels_;
  std::unique_ptr<VMACommandTable> commands_;
  std::vector<std::unique_ptr<VMACommand>> working_;  // one per mnemonic, made when first needed
};

}  // namespace quillon
