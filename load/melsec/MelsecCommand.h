#pragma once
// The MELSEC command model: one command object per instruction of the listing, each writing
// its VMAsm text.
//
// The generated code keeps the logic value of the rung being evaluated (the current result) on
// top of the VM stack. A command whose `UsesResult` is set works on that value; the others start
// a new one. A command that consumes the value (an output, a store, a jump) first duplicates it
// when the command after it still needs it.
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "DeviceMap.h"
#include "MelsecText.h"

namespace quillon {

// What the code generation of one translation keeps between commands: the marker cells it
// takes for itself and the labels of master control. Every translation starts afresh, so the
// same listing always gives the same code.
class TranslationState {
 public:
  // MPS stores into m1022, the next nested MPS into m1021, and so on downward.
  static constexpr int kFirstStackCell = 1023;
  // PLS and PLF take m1000, m999, ... for their edge detection, one cell per command.
  static constexpr int kFirstEdgeCell = 1000;

  void Reset();

  // Stack cells: MPS lowers the counter and stores into the new cell, MRD reads the current
  // cell, MPP reads it and raises the counter again.
  int stackCell = kFirstStackCell;
  // Edge cells: each pulse command takes the current value and lowers the counter.
  int edgeCell = kFirstEdgeCell;

  // The label of a new master-control block of `level` (the mapped operand text). The first
  // block of a level is "_N" + level, the k-th later one "_N" + level + "_" + k, so that a level
  // used for several blocks never defines a label twice.
  std::string OpenBlock(const std::string& level);
  // The label that ends the innermost open block of `level`, which is closed by it. Without an
  // open block of that level the label is that of a new block, so it is still defined once.
  std::string CloseBlock(const std::string& level);

 private:
  struct Level {
    int blocks = 0;          // blocks of the level begun so far
    std::vector<int> open;   // numbers of the blocks not yet closed, innermost last
  };
  static std::string Label(const std::string& level, int block);

  std::map<std::string, Level> levels_;
};

class MelsecCommand {
 public:
  MelsecCommand(std::string name, bool usesResult, DeviceMap* map, TranslationState* state);
  virtual ~MelsecCommand() = default;

  // Writes the command's VMAsm text (whole lines, each ending in "\n") into `text`, which is
  // empty when it is called. False when an operand cannot be mapped or is not allowed; the text
  // is then not used. The base writes nothing and succeeds.
  virtual bool Generate(std::string& text);
  // A new object of the same class with every field copied.
  virtual std::unique_ptr<MelsecCommand> Clone() const;
  // Binds the operands that follow the mnemonic, starting at `tokens[position]`, and returns
  // how many tokens they occupy. `position` may lie at the end of the list (a listing that ends
  // right after the mnemonic): the operand is then missing and Generate fails. The base takes
  // no operand.
  virtual std::size_t TakeOperands(TokenList& tokens, std::size_t position);
  // What the text Generate wrote last depends on, besides the mnemonic (GeneratedTextMemo.h):
  // the state of the translation or other tokens (kState); the one operand token alone
  // (kOperand); that token and whether the next command uses the current result
  // (kOperandAndNext). Asked of a prototype, the most a command of its mnemonic can say.
  enum class TextRests { kState, kOperand, kOperandAndNext };
  virtual TextRests TextRestsOn() const { return TextRests::kState; }

  const std::string& Name() const { return name_; }
  bool UsesResult() const { return usesResult_; }
  MelsecCommand* Next() const { return next_; }
  void SetNext(MelsecCommand* next) { next_ = next; }
  // The bytes of the operand token `offset` entries after the bound one (in the token list, to
  // be lowered in place), or none when it lies past the end of the list or no operand is bound.
  std::span<char> Operand(std::size_t offset = 0) const;

 protected:
  MelsecCommand(const MelsecCommand&) = default;
  MelsecCommand& operator=(const MelsecCommand&) = delete;

  // The one-operand form of TakeOperands.
  std::size_t BindOperand(TokenList& tokens, std::size_t position) {
    tokens_ = &tokens;
    operand_ = position;
    return 1;
  }
  // True when there is a next command and it works on the current result.
  bool NextUsesResult() const;
  // Writes "\tdup\n" into the text when the next command needs the current result.
  void WriteDup(std::string& text) const;
  // Maps the operand `offset` entries after the bound one and appends its text; false when it
  // is missing or does not map.
  bool MapOperandText(std::string& text, std::size_t offset = 0) const;
  // The Generate of the contacts: the mapped operand (a timer read through its output cell)
  // between the prefix and the suffix of the contact.
  bool GenerateContact(std::string& text, std::string_view prefix, std::string_view suffix) const;
  // The mapped operand `offset` entries after the bound one written at `out` (at most
  // kMaxMappedOperand bytes); its end, or null when it is missing or does not map.
  char* PutOperand(char* out, std::size_t offset = 0) const;
  TranslationState& State() const { return *state_; }

 private:
  DeviceMap* map_;
  MelsecCommand* next_ = nullptr;
  TokenList* tokens_ = nullptr;
  std::size_t operand_ = 0;
  std::string name_;
  bool usesResult_;
  TranslationState* state_;
};

// Declares a command class with its Generate and Clone; `TAKE` declares its TakeOperands, if
// it has one of its own. The classes declared with QUILLON_MELSEC_COMMAND_1 take one operand
// token, those declared with QUILLON_MELSEC_COMMAND_0 none; those declared with
// QUILLON_MELSEC_COMMAND_OPERAND take one and write a text that rests on it (`RESTS`).
#define QUILLON_MELSEC_COMMAND(Class, TAKE)                               \
  class Class final : public MelsecCommand {                              \
   public:                                                                \
    using MelsecCommand::MelsecCommand;                                   \
    bool Generate(std::string& text) override;                           \
    std::unique_ptr<MelsecCommand> Clone() const override {               \
      return std::unique_ptr<MelsecCommand>(new Class(*this));            \
    }                                                                     \
    TAKE                                                                  \
                                                                          \
   private:                                                               \
    Class(const Class&) = default;                                        \
  }
#define QUILLON_MELSEC_COMMAND_0(Class) QUILLON_MELSEC_COMMAND(Class, )
#define QUILLON_MELSEC_COMMAND_1(Class)                                   \
  QUILLON_MELSEC_COMMAND(                                                 \
      Class, std::size_t TakeOperands(TokenList& tokens, std::size_t position) override { \
        return BindOperand(tokens, position);                             \
      })
#define QUILLON_MELSEC_COMMAND_OPERAND(Class, RESTS)                      \
  QUILLON_MELSEC_COMMAND(                                                 \
      Class, std::size_t TakeOperands(TokenList& tokens, std::size_t position) override { \
        return BindOperand(tokens, position);                             \
      } TextRests TextRestsOn() const override { return TextRests::RESTS; })

// Contacts.
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandLD, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandLDI, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandLDP, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandLDF, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandAND, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandANI, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandANDP, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandANDF, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandOR, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandORI, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandORP, kOperand);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandORF, kOperand);
// Blocks, stack, inversion and end.
QUILLON_MELSEC_COMMAND_0(MelsecCommandANB);
QUILLON_MELSEC_COMMAND_0(MelsecCommandORB);
QUILLON_MELSEC_COMMAND_0(MelsecCommandMPS);
QUILLON_MELSEC_COMMAND_0(MelsecCommandMRD);
QUILLON_MELSEC_COMMAND_0(MelsecCommandMPP);
QUILLON_MELSEC_COMMAND_0(MelsecCommandINV);
QUILLON_MELSEC_COMMAND_0(MelsecCommandEND);
// Master control.
QUILLON_MELSEC_COMMAND_1(MelsecCommandMC);
QUILLON_MELSEC_COMMAND_1(MelsecCommandMCR);
// Outputs.
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandSET, kOperandAndNext);
QUILLON_MELSEC_COMMAND_OPERAND(MelsecCommandRST, kOperandAndNext);
QUILLON_MELSEC_COMMAND_1(MelsecCommandPLS);
QUILLON_MELSEC_COMMAND_1(MelsecCommandPLF);

#undef QUILLON_MELSEC_COMMAND_OPERAND
#undef QUILLON_MELSEC_COMMAND_1
#undef QUILLON_MELSEC_COMMAND_0
#undef QUILLON_MELSEC_COMMAND

// OUT: a plain output, or the coil of a timer or counter, which also takes the preset.
class MelsecCommandOUT final : public MelsecCommand {
 public:
  // The device kind, from the device letter.
  static constexpr int kOutput = 0;
  static constexpr int kTimer = 1;
  static constexpr int kCounter = 2;

  using MelsecCommand::MelsecCommand;
  bool Generate(std::string& text) override;
  std::unique_ptr<MelsecCommand> Clone() const override {
    return std::unique_ptr<MelsecCommand>(new MelsecCommandOUT(*this));
  }
  // Lowers the device token in place and tells the kind by its letter: a timer (t) or counter
  // (c) takes the device and the preset after it, any other device only itself.
  std::size_t TakeOperands(TokenList& tokens, std::size_t position) override;
  // A plain output's text rests on its device; a timer's or counter's on the preset as well.
  TextRests TextRestsOn() const override { return kind_ == kOutput ? TextRests::kOperandAndNext : TextRests::kState; }

  int Kind() const { return kind_; }

 private:
  MelsecCommandOUT(const MelsecCommandOUT&) = default;

  int kind_ = kOutput;
};

}  // namespace quillon
