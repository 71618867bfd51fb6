#pragma once
// The VMA instruction set: the base class of all instructions and one class per mnemonic.
// An instruction takes the token that follows its mnemonic as its operand (which fixes its
// length), and later encodes itself into 1 to 3 bytes and their text form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Numbers.h"
#include "VMALink.h"

namespace quillon {

// The register class of an operand, decided by the first character of its prefix (for t also
// by the second one). Number: no prefix, the operand is a plain number. Other: a prefix whose
// first character names no class.
enum class VMARegisterClass { Number, B, M, T, TY, TX, W, X, Y, Other };
inline constexpr std::size_t kVMARegisterClassCount = 10;

// The class of a register operand prefix ("m", "ty", "mx"; empty for a plain number).
VMARegisterClass RegisterClassOf(std::string_view prefix);

// The highest number an operand may carry, chosen by its first character: b 511, m 1023,
// t, w, x and y 255, anything else (and no prefix at all) 65535.
std::uint32_t OperandLimit(std::string_view operand);

// The number part of a register operand is read by ReadOperandNumber (Numbers.h).

// The text of code bytes as the code file has it: each byte as "0x" and two upper-case
// hexadecimal digits, a blank between two. Writes 5 * size - 1 characters (none for no byte) at
// `out` and returns their end.
char* PutCodeText(char* out, const std::uint8_t* bytes, std::size_t size);

// The opcode of an instruction for each register class, indexed by VMARegisterClass; -1 where
// the class is not valid for the instruction.
using VMAClassOpcodes = std::array<int, kVMARegisterClassCount>;

class VMACommand {
 public:
  VMACommand(std::string mnemonic, const VMALabelTable& labelTable);
  virtual ~VMACommand() = default;
  VMACommand(const VMACommand&) = delete;
  VMACommand& operator=(const VMACommand&) = delete;

  // Sets the bytes in `code` and replaces `text` by their text form (PutCodeText). Returns
  // false, leaving `text` as it was, when the operand does not suit the instruction or the
  // instruction never got its operand. The base class produces nothing and succeeds.
  bool Encode(std::string& text) { return EncodeInto(&text); }
  // The same without the text, for an assembler that writes the bytes its own way.
  bool Encode() { return EncodeInto(nullptr); }
  // A new instruction of the same class with the same name and label table, in fresh state.
  virtual std::unique_ptr<VMACommand> Clone() const;
  // Takes the token that follows the mnemonic: sets the length, binds the operand if the
  // instruction has one and returns the number of tokens taken (0 or 1). Never fails.
  virtual int TakeOperand(std::string_view token);
  // Whether the instruction takes the token after its mnemonic as its operand.
  virtual bool TakesOperand() const;

  // The instruction's length in bytes; 0 until it has taken its operand.
  std::size_t Length() const { return code.size(); }

  // Back to the fresh state of a clone (no operand, no bytes, no place), so that one object can
  // take and encode one instruction after another.
  void Clear();

  const VMALabelTable& labels;     // the assembler's label table, not owned
  std::vector<std::uint8_t> code;  // the bytes; its size is the length
  std::string name;               // the mnemonic, lower case
  std::string operand;            // register prefix, or the label token; empty for a number
  std::uint32_t value = 0;         // register number or plain number, or the label's address
  VMACommand* next = nullptr;      // the following instruction of the assembler's list
  std::int32_t address = 0;        // byte offset from the start of the code

 protected:
  // The four ways to take an operand.
  int TakeNoOperand();                                 // length 1, nothing taken
  int TakeRegisterOperand(std::string_view token);  // length 2
  int TakePushOperand(std::string_view token);      // length 3 for a plain number, else 2
  int TakeLabelOperand(std::string_view token);     // length 3, the token is the label

  // What Encode does, by class; `text` is null when no text is wanted.
  virtual bool EncodeInto(std::string* text);

  // Encodes with a fixed opcode, with the opcode of the operand's register class, or as a
  // jump to the label named by the operand.
  bool EncodeWith(std::uint8_t opcode, std::string* text);
  bool EncodeByClass(const VMAClassOpcodes& opcodes, std::string* text);
  bool EncodeJump(std::uint8_t opcode, std::string* text);

 private:
  void SplitRegisterOperand(std::string_view token);
  void SetLength(std::size_t length);  // `length` zero bytes of code
  void SetOperand(std::string_view text);
};

// Instructions that take an operand: a register or a plain number (push, pushr, pushf, pop,
// set, rst, clr, tmr, cnt) or a label (jmp, jz, jnz, call, djnz).
#define QUILLON_VMA_OPERAND_COMMAND(Class)                          \
  class Class final : public VMACommand {                          \
   public:                                                         \
    using VMACommand::VMACommand;                                  \
    std::unique_ptr<VMACommand> Clone() const override;            \
    int TakeOperand(std::string_view token) override;             \
    bool TakesOperand() const override { return true; }            \
                                                                   \
   protected:                                                      \
    bool EncodeInto(std::string* text) override;                   \
  };

QUILLON_VMA_OPERAND_COMMAND(VMACommandPUSH)
QUILLON_VMA_OPERAND_COMMAND(VMACommandPUSHR)
QUILLON_VMA_OPERAND_COMMAND(VMACommandPUSHF)
QUILLON_VMA_OPERAND_COMMAND(VMACommandPOP)
QUILLON_VMA_OPERAND_COMMAND(VMACommandSET)
QUILLON_VMA_OPERAND_COMMAND(VMACommandRST)
QUILLON_VMA_OPERAND_COMMAND(VMACommandCLR)
QUILLON_VMA_OPERAND_COMMAND(VMACommandTMR)
QUILLON_VMA_OPERAND_COMMAND(VMACommandCNT)
QUILLON_VMA_OPERAND_COMMAND(VMACommandJMP)
QUILLON_VMA_OPERAND_COMMAND(VMACommandJZ)
QUILLON_VMA_OPERAND_COMMAND(VMACommandJNZ)
QUILLON_VMA_OPERAND_COMMAND(VMACommandCALL)
QUILLON_VMA_OPERAND_COMMAND(VMACommandDJNZ)
#undef QUILLON_VMA_OPERAND_COMMAND

// Instructions without operand: they take nothing, as the base class does.
#define QUILLON_VMA_PLAIN_COMMAND(Class)                            \
  class Class final : public VMACommand {                          \
   public:                                                         \
    using VMACommand::VMACommand;                                  \
    std::unique_ptr<VMACommand> Clone() const override;            \
                                                                   \
   protected:                                                      \
    bool EncodeInto(std::string* text) override;                   \
  };

QUILLON_VMA_PLAIN_COMMAND(VMACommandDEL)
QUILLON_VMA_PLAIN_COMMAND(VMACommandDUP)
QUILLON_VMA_PLAIN_COMMAND(VMACommandRET)
QUILLON_VMA_PLAIN_COMMAND(VMACommandNOP)
QUILLON_VMA_PLAIN_COMMAND(VMACommandNOT)
QUILLON_VMA_PLAIN_COMMAND(VMACommandAND)
QUILLON_VMA_PLAIN_COMMAND(VMACommandOR)
QUILLON_VMA_PLAIN_COMMAND(VMACommandXOR)
QUILLON_VMA_PLAIN_COMMAND(VMACommandSHR)
QUILLON_VMA_PLAIN_COMMAND(VMACommandSHL)
#undef QUILLON_VMA_PLAIN_COMMAND

}  // namespace quillon
