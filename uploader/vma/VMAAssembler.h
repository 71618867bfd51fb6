#pragma once
// The VMA assembler, the third stage of a load: reads the VMAsm source into a token list,
// collects labels and instruction addresses in a first pass, encodes every instruction in a
// second pass, writes one line of bytes per instruction into the VMC code file and a listing
// with a summary into the log of the load.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LoadFiles.h"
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
  void TakeInput(TextFile* source, TextFile* log);

  // Rewinds the source and reads it into the token list. False when there is no source.
  bool ReadSource();

  // Assembles the token list: writes the code file and the listing with its summary into the
  // log. True when every instruction assembled; false without writing anything when the code
  // file or the log is missing.
  bool Assemble();

  TextFile* CodeFile() const { return code_; }
  const std::filesystem::path& CodeFileName() const { return codeName_; }
  TextFile* Log() const { return log_; }

  // What the passes leave behind: the tokens of the source (as a list of their own) and the
  // labels it defines.
  std::vector<std::string> Tokens() const;
  const VMALabelTable& Labels() const { return labels_; }

 private:
  // An instruction of the source as the first pass leaves it for the second: which mnemonic,
  // which token it took, where it stands, and its code if the first pass could encode it. The
  // mnemonic's one working instruction takes and encodes it, so a source of any length costs a
  // few bytes per instruction, not an object each. Only a jump to a label defined further on
  // is encoded in the second pass: everything else encodes the same in either.
  struct Instruction {
    std::int32_t mnemonic;  // place of its prototype in the command table
    std::uint32_t token;    // index of the token it took, or one of the two below
    std::int32_t address;
    // Its code when the first pass could encode it already (its length, then its bytes); a
    // length of 0 leaves the encoding to the second pass.
    std::uint8_t length = 0;
    std::uint8_t code[3] = {};
  };
  static constexpr std::uint32_t kNoToken = 0xFFFFFFFF;     // the source ended where its operand stood
  static constexpr std::uint32_t kEmptyToken = 0xFFFFFFFE;  // the source ended; it takes no operand

  // The first pass: collects labels and instructions and fixes every instruction's address.
  // Returns the number of unknown mnemonics.
  int BuildInstructions();
  // The working instruction of a mnemonic, fresh, having taken its token.
  VMACommand& Take(const Instruction& instruction);
  void ClearInstructions();

  LoadFiles& files_;
  TextFile* source_ = nullptr;
  TextFile* log_ = nullptr;
  TextFile* code_ = nullptr;
  std::filesystem::path codeName_;
  // The tokens of the source, one after the other in one text, and where each ends: a source has
  // several tokens per instruction, and a string each would cost more than the token.
  std::string tokenText_;
  std::vector<std::uint32_t> tokenEnds_;
  std::size_t TokenCount() const { return tokenEnds_.size(); }
  std::string_view Token(std::size_t i) const {
    const std::uint32_t from = i == 0 ? 0 : tokenEnds_[i - 1];
    return std::string_view(tokenText_).substr(from, tokenEnds_[i] - from);
  }
  VMALabelTable labels_;
  std::unique_ptr<VMACommandTable> commands_;
  std::vector<Instruction> instructions_;  // in source order
  std::vector<std::unique_ptr<VMACommand>> working_;  // one per mnemonic, made when first needed
};

}  // namespace quillon
