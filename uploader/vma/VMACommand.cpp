/*
 * Encodes VMA instructions, with opcode bytes taken from the opcode table at compile time: one per
 * register class for push, pushr, pushf, pop, set, rst and clr, one fixed byte for the rest. A
 * command first takes its operand token, which fixes the code length and splits the token into a
 * letter prefix in operand and a number in value. EncodeInto then writes the number big-endian
 * into the code bytes and ORs the opcode into the first. Jumps look their label up in the label
 * table only when encoding, so they fail until the label is defined. Clone gives a fresh instance
 * of the same class with the same name and label table.
 */
#include "VMACommand.h"

#include <stdexcept>

#include "Opcodes.h"

namespace quillon {
namespace {

// Marks a register class the mnemonic has no opcode for; EncodeByClass refuses an operand of such
// a class.
constexpr int kNo = -1;

// Whether a row of the opcode table takes an operand of register class `c`.
constexpr bool Accepts(const OpcodeRow& row, VMARegisterClass c) {
  // Rows without an operand, with any number or with a label accept every class, and timer rows
  // accept any of the three timer classes; only rows with their own prefix go on to match the one
  // class their operand kind names.
  switch (row.syntax) {
    case OperandSyntax::kAnyNumber:
    case OperandSyntax::kNone:
    case OperandSyntax::kLabel:
      return true;
    case OperandSyntax::kAnyTimer:
      return c == VMARegisterClass::T || c == VMARegisterClass::TY || c == VMARegisterClass::TX;
    case OperandSyntax::kOwnPrefix:
      break;
  }
  switch (row.operand) {
    case OperandKind::kNumber: return c == VMARegisterClass::Number;
    case OperandKind::kB: return c == VMARegisterClass::B;
    case OperandKind::kM: return c == VMARegisterClass::M;
    case OperandKind::kT: return c == VMARegisterClass::T;
    case OperandKind::kTy: return c == VMARegisterClass::TY;
    case OperandKind::kTx: return c == VMARegisterClass::TX;
    case OperandKind::kW: return c == VMARegisterClass::W;
    case OperandKind::kX: return c == VMARegisterClass::X;
    case OperandKind::kY: return c == VMARegisterClass::Y;
    default: return false;
  }
}

// The opcodes of a mnemonic by register class, from the opcode table.
constexpr VMAClassOpcodes ClassOpcodes(std::string_view mnemonic) {
  // Every class starts as kNo, and for each class the first matching row in table order wins; a
  // row that accepts every class, if it comes first, fills the whole array with its byte.
  VMAClassOpcodes opcodes{};
  for (std::size_t c = 0; c < kVMARegisterClassCount; ++c) {
    opcodes[c] = kNo;
    for (const OpcodeRow& row : kOpcodeTable) {
      if (row.mnemonic == mnemonic && Accepts(row, static_cast<VMARegisterClass>(c))) {
        opcodes[c] = row.byte;
        break;
      }
    }
  }
  return opcodes;
}

// The one opcode of a mnemonic whose operand does not choose it (no operand, any number, a label).
consteval std::uint8_t FixedOpcode(std::string_view mnemonic) {
  for (const OpcodeRow& row : kOpcodeTable) {
    if (row.mnemonic == mnemonic) return row.byte;
  }
  // Being consteval, a mnemonic missing from the table makes this throw during constant
  // evaluation, which stops the build rather than encoding a wrong byte.
  throw std::logic_error("no such mnemonic in the opcode table");
}

// Indexed by VMARegisterClass; EncodeByClass reads them with the class of the operand's prefix.
constexpr VMAClassOpcodes kPushOpcodes = ClassOpcodes("push");
constexpr VMAClassOpcodes kPushrOpcodes = ClassOpcodes("pushr");
constexpr VMAClassOpcodes kPushfOpcodes = ClassOpcodes("pushf");
constexpr VMAClassOpcodes kPopOpcodes = ClassOpcodes("pop");
constexpr VMAClassOpcodes kSetOpcodes = ClassOpcodes("set");
constexpr VMAClassOpcodes kRstOpcodes = ClassOpcodes("rst");
constexpr VMAClassOpcodes kClrOpcodes = ClassOpcodes("clr");

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Only the first letter, and for 't' the second, decides: "tx5" is TX, "ty" is TY, "t5" is T. An
// empty prefix, left by a token that began with a digit, is a plain Number, and any other letter
// is Other, which no own-prefix row accepts.
VMARegisterClass RegisterClassOf(std::string_view prefix) {
  if (prefix.empty()) return VMARegisterClass::Number;
  switch (prefix[0]) {
    case 'b': return VMARegisterClass::B;
    case 'm': return VMARegisterClass::M;
    case 't':
      if (prefix.size() > 1 && prefix[1] == 'y') return VMARegisterClass::TY;
      if (prefix.size() > 1 && prefix[1] == 'x') return VMARegisterClass::TX;
      return VMARegisterClass::T;
    case 'w': return VMARegisterClass::W;
    case 'x': return VMARegisterClass::X;
    case 'y': return VMARegisterClass::Y;
    default: return VMARegisterClass::Other;
  }
}

// The largest number allowed, chosen by the prefix's first letter alone: 511 for b, 1023 for m,
// 255 for t (tx and ty included), w, x and y, and 65535 for no prefix or any other letter. So
// "x256" fails to encode while "m1022" passes.
std::uint32_t OperandLimit(std::string_view operand) {
  if (operand.empty()) return 65535;
  switch (operand[0]) {
    case 'b': return 511;
    case 'm': return 1023;
    case 't':
    case 'w':
    case 'x':
    case 'y': return 255;
    default: return 65535;
  }
}

// Writes "0x" and two hex digits per byte with one blank between, 5 * size - 1 characters for a
// nonzero size (for example "0x12 0x34"), and returns where it stopped; a size of 0 writes
// nothing.
char* PutCodeText(char* out, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    if (k > 0) *out++ = ' ';
    out = PutHexByte(PutText(out, "0x"), bytes[k]);
  }
  return out;
}

VMACommand::VMACommand(std::string mnemonic, const VMALabelTable& labelTable)
    : labels(labelTable), name(std::move(mnemonic)) {}

// The base command encodes nothing and reports success; its code stays as TakeOperand left it.
bool VMACommand::EncodeInto(std::string*) { return true; }

std::unique_ptr<VMACommand> VMACommand::Clone() const {
  return std::make_unique<VMACommand>(name, labels);
}

// The base command ignores the token and gets a one-byte code, as without an operand.
int VMACommand::TakeOperand(std::string_view) { return TakeNoOperand(); }

// A working instruction is reused for every occurrence of its mnemonic, so nothing may carry over;
// with code emptied, EncodeWith and EncodeJump fail until an operand is taken again.
void VMACommand::Clear() {
  code.clear();
  operand.clear();
  value = 0;
  next = nullptr;
  address = 0;
}

bool VMACommand::TakesOperand() const { return false; }

// Every instruction of a source takes its operand twice, so the few bytes are set one by one
// rather than through the library's general assignment.
void VMACommand::SetLength(std::size_t length) {
  // The size of code becomes the instruction's length; the bytes stay zero until EncodeWith fills
  // them.
  code.clear();
  for (std::size_t k = 0; k < length; ++k) code.push_back(0);
}

void VMACommand::SetOperand(std::string_view text) {
  operand.clear();
  for (char c : text) operand.push_back(c);
}

// One byte, which the opcode alone fills.
int VMACommand::TakeNoOperand() {
  SetLength(1);
  return 0;
}

// Two bytes: the opcode with any bits of the number above the low byte, then the low byte (see
// EncodeWith).
int VMACommand::TakeRegisterOperand(std::string_view token) {
  SetLength(2);
  SplitRegisterOperand(token);
  return 1;
}

int VMACommand::TakePushOperand(std::string_view token) {
  // A token that starts with a digit is a plain number and gets three bytes, so up to 65535 fits
  // after the opcode byte; a register token gets two. "1000" gives length 3, "x1" length 2.
  SetLength(!token.empty() && IsDecimalDigit(token[0]) ? 3 : 2);
  SplitRegisterOperand(token);
  return 1;
}

int VMACommand::TakeLabelOperand(std::string_view token) {
  // Three bytes: the opcode, then the label's address in two bytes. The whole token is kept as the
  // label name and looked up only at encode time.
  SetLength(3);
  SetOperand(token);
  return 1;
}

// The prefix is everything before the first digit and the rest is read as the number: "m1022"
// gives operand "m" and value 1022, "1000" an empty prefix, and a token without digits keeps all
// of itself as the prefix.
void VMACommand::SplitRegisterOperand(std::string_view token) {
  std::size_t digit = 0;
  while (digit < token.size() && !IsDecimalDigit(token[digit])) ++digit;
  SetOperand(token.substr(0, digit));
  value = ReadOperandNumber(token.substr(digit));
}

bool VMACommand::EncodeWith(std::uint8_t opcode, std::string* text) {
  const std::size_t length = code.size();
  if (length == 0) return false;  // the operand never came: nothing to encode
  if (value > OperandLimit(operand)) return false;
  // Big-endian, the last byte getting the lowest eight bits. Value 1000 (0x03E8) in three bytes
  // gives 00 03 E8, and the opcode then fills the first byte. A one-byte instruction keeps the
  // value 0 that Clear left, so its byte is the opcode alone.
  for (std::size_t k = 0; k < length; ++k) {
    code[length - 1 - k] = static_cast<std::uint8_t>((value >> (8 * k)) & 0xFF);
  }
  // A two-byte instruction's number may be wider than its second byte: the bits above it stay in
  // the first byte, where the opcode of markers and byte registers leaves them room (Opcodes.h).
  code[0] = static_cast<std::uint8_t>(code[0] | opcode);
  if (text != nullptr) {
    // Sized exactly to the text PutCodeText writes for these bytes.
    text->resize(5 * length - 1);
    PutCodeText(text->data(), code.data(), length);
  }
  return true;
}

bool VMACommand::EncodeByClass(const VMAClassOpcodes& opcodes, std::string* text) {
  // The class comes from the operand's prefix; a class the mnemonic has no opcode for refuses the
  // encoding.
  const int opcode = opcodes[static_cast<std::size_t>(RegisterClassOf(operand))];
  if (opcode == kNo) return false;
  return EncodeWith(static_cast<std::uint8_t>(opcode), text);
}

bool VMACommand::EncodeJump(std::uint8_t opcode, std::string* text) {
  if (code.empty()) return false;
  // A label not yet in the table fails the encoding: in the first pass this leaves a jump to a
  // later label for the second, when all labels are defined. Once found, the label's address
  // becomes the number to encode.
  const VMALink* link = labels.Find(operand);
  if (link == nullptr) return false;
  value = static_cast<std::uint32_t>(link->address);
  return EncodeWith(opcode, text);
}

// Each subclass's Clone makes an object of its own class, so a working copy keeps that class's
// TakeOperand and EncodeInto.
#define QUILLON_VMA_CLONE(Class) \
  std::unique_ptr<VMACommand> Class::Clone() const { return std::make_unique<Class>(name, labels); }

// Register operands and plain numbers.
bool VMACommandPUSH::EncodeInto(std::string* text) { return EncodeByClass(kPushOpcodes, text); }
// Unlike the other class-chosen mnemonics, push takes a plain number in three bytes.
int VMACommandPUSH::TakeOperand(std::string_view token) { return TakePushOperand(token); }
QUILLON_VMA_CLONE(VMACommandPUSH)

bool VMACommandPUSHR::EncodeInto(std::string* text) { return EncodeByClass(kPushrOpcodes, text); }
int VMACommandPUSHR::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandPUSHR)

bool VMACommandPUSHF::EncodeInto(std::string* text) { return EncodeByClass(kPushfOpcodes, text); }
int VMACommandPUSHF::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandPUSHF)

bool VMACommandPOP::EncodeInto(std::string* text) { return EncodeByClass(kPopOpcodes, text); }
int VMACommandPOP::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandPOP)

bool VMACommandSET::EncodeInto(std::string* text) { return EncodeByClass(kSetOpcodes, text); }
int VMACommandSET::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandSET)

bool VMACommandRST::EncodeInto(std::string* text) { return EncodeByClass(kRstOpcodes, text); }
int VMACommandRST::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandRST)

bool VMACommandCLR::EncodeInto(std::string* text) { return EncodeByClass(kClrOpcodes, text); }
int VMACommandCLR::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandCLR)

// Timers and counters take a register of any class or a plain number.
bool VMACommandTMR::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("tmr"), text); }
// The opcode does not depend on the prefix, but the limit still does: "t300" exceeds 255 and
// fails.
int VMACommandTMR::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandTMR)

bool VMACommandCNT::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("cnt"), text); }
int VMACommandCNT::TakeOperand(std::string_view token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandCNT)

// Jumps and the call.
bool VMACommandJMP::EncodeInto(std::string* text) { return EncodeJump(FixedOpcode("jmp"), text); }
// Each jump and the call takes a label operand of three bytes and encodes through EncodeJump with
// its own fixed opcode.
int VMACommandJMP::TakeOperand(std::string_view token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandJMP)

bool VMACommandJZ::EncodeInto(std::string* text) { return EncodeJump(FixedOpcode("jz"), text); }
int VMACommandJZ::TakeOperand(std::string_view token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandJZ)

bool VMACommandJNZ::EncodeInto(std::string* text) { return EncodeJump(FixedOpcode("jnz"), text); }
int VMACommandJNZ::TakeOperand(std::string_view token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandJNZ)

bool VMACommandCALL::EncodeInto(std::string* text) { return EncodeJump(FixedOpcode("call"), text); }
int VMACommandCALL::TakeOperand(std::string_view token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandCALL)

bool VMACommandDJNZ::EncodeInto(std::string* text) { return EncodeJump(FixedOpcode("djnz"), text); }
int VMACommandDJNZ::TakeOperand(std::string_view token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandDJNZ)

// Instructions without operand.
bool VMACommandDEL::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("del"), text); }
// The commands without an operand keep the base TakeOperand, so they get one byte, which their
// fixed opcode fills.
QUILLON_VMA_CLONE(VMACommandDEL)

bool VMACommandDUP::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("dup"), text); }
QUILLON_VMA_CLONE(VMACommandDUP)

bool VMACommandRET::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("ret"), text); }
QUILLON_VMA_CLONE(VMACommandRET)

bool VMACommandNOP::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("nop"), text); }
QUILLON_VMA_CLONE(VMACommandNOP)

bool VMACommandNOT::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("not"), text); }
QUILLON_VMA_CLONE(VMACommandNOT)

bool VMACommandAND::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("and"), text); }
QUILLON_VMA_CLONE(VMACommandAND)

bool VMACommandOR::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("or"), text); }
QUILLON_VMA_CLONE(VMACommandOR)

bool VMACommandXOR::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("xor"), text); }
QUILLON_VMA_CLONE(VMACommandXOR)

bool VMACommandSHR::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("shr"), text); }
QUILLON_VMA_CLONE(VMACommandSHR)

bool VMACommandSHL::EncodeInto(std::string* text) { return EncodeWith(FixedOpcode("shl"), text); }
// Like every fixed opcode in this file, this one is found at compile time by FixedOpcode.
QUILLON_VMA_CLONE(VMACommandSHL)

#undef QUILLON_VMA_CLONE

}  // namespace quillon
