#include "VMACommand.h"

#include "WideText.h"

namespace quillon {
namespace {

constexpr int kNo = -1;

// Opcodes by register class, in the order Number, B, M, T, TY, TX, W, X, Y, Other.
constexpr VMAClassOpcodes kPushOpcodes = {0x8C, 0x84, 0x90, kNo, 0x88, kNo, 0x83, 0x80, 0x8D, kNo};
constexpr VMAClassOpcodes kPushrOpcodes = {kNo, kNo, 0x94, kNo, 0x89, kNo, kNo, 0x81, 0x8E, kNo};
constexpr VMAClassOpcodes kPushfOpcodes = {kNo, kNo, 0x98, kNo, 0x8A, kNo, kNo, 0x82, 0x8F, kNo};
constexpr VMAClassOpcodes kPopOpcodes = {kNo, 0xD4, 0xC0, kNo, kNo, 0xD8, 0xD3, kNo, 0xD0, kNo};
constexpr VMAClassOpcodes kSetOpcodes = {kNo, kNo, 0xC8, kNo, kNo, kNo, kNo, kNo, 0xDE, kNo};
constexpr VMAClassOpcodes kRstOpcodes = {kNo, kNo, 0xCC, 0xD6, 0xD6, 0xD6, kNo, kNo, 0xDF, kNo};
constexpr VMAClassOpcodes kClrOpcodes = {kNo, 0xE4, kNo, kNo, kNo, kNo, 0xE3, kNo, kNo, kNo};

bool IsDecimalDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int DigitValue(wchar_t c, unsigned base) {
  int digit = -1;
  if (c >= L'0' && c <= L'9') digit = c - L'0';
  else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
  else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
  return digit >= 0 && static_cast<unsigned>(digit) < base ? digit : -1;
}

}  // namespace

VMARegisterClass RegisterClassOf(std::wstring_view prefix) {
  if (prefix.empty()) return VMARegisterClass::Number;
  switch (prefix[0]) {
    case L'b': return VMARegisterClass::B;
    case L'm': return VMARegisterClass::M;
    case L't':
      if (prefix.size() > 1 && prefix[1] == L'y') return VMARegisterClass::TY;
      if (prefix.size() > 1 && prefix[1] == L'x') return VMARegisterClass::TX;
      return VMARegisterClass::T;
    case L'w': return VMARegisterClass::W;
    case L'x': return VMARegisterClass::X;
    case L'y': return VMARegisterClass::Y;
    default: return VMARegisterClass::Other;
  }
}

std::uint32_t OperandLimit(std::wstring_view operand) {
  if (operand.empty()) return 65535;
  switch (operand[0]) {
    case L'b': return 511;
    case L'm': return 1023;
    case L't':
    case L'w':
    case L'x':
    case L'y': return 255;
    default: return 65535;
  }
}

std::uint32_t ReadOperandNumber(std::wstring_view digits) {
  unsigned base = 10;
  std::size_t i = 0;
  if (digits.size() > 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X') &&
      DigitValue(digits[2], 16) >= 0) {
    base = 16;
    i = 2;
  } else if (!digits.empty() && digits[0] == L'0') {
    base = 8;
  }
  std::uint64_t number = 0;
  bool overflow = false;
  for (; i < digits.size(); ++i) {
    const int digit = DigitValue(digits[i], base);
    if (digit < 0) break;
    if (overflow) continue;  // the rest of the digits still belong to the number
    number = number * base + static_cast<unsigned>(digit);
    if (number > 0xFFFFFFFFu) overflow = true;
  }
  return overflow ? 4294967295u : static_cast<std::uint32_t>(number);
}

VMACommand::VMACommand(std::wstring mnemonic, const VMALabelTable& labelTable)
    : labels(labelTable), name(std::move(mnemonic)) {}

bool VMACommand::Encode(std::wstring&) { return true; }

std::unique_ptr<VMACommand> VMACommand::Clone() const {
  return std::make_unique<VMACommand>(name, labels);
}

int VMACommand::TakeOperand(const std::wstring&) { return TakeNoOperand(); }

bool VMACommand::TakesOperand() const { return false; }

int VMACommand::TakeNoOperand() {
  code.assign(1, 0);
  return 0;
}

int VMACommand::TakeRegisterOperand(const std::wstring& token) {
  code.assign(2, 0);
  SplitRegisterOperand(token);
  return 1;
}

int VMACommand::TakePushOperand(const std::wstring& token) {
  code.assign(!token.empty() && IsDecimalDigit(token[0]) ? 3 : 2, 0);
  SplitRegisterOperand(token);
  return 1;
}

int VMACommand::TakeLabelOperand(const std::wstring& token) {
  code.assign(3, 0);
  operand = token;
  return 1;
}

void VMACommand::SplitRegisterOperand(const std::wstring& token) {
  std::size_t digit = 0;
  while (digit < token.size() && !IsDecimalDigit(token[digit])) ++digit;
  operand = token.substr(0, digit);
  value = ReadOperandNumber(std::wstring_view(token).substr(digit));
}

bool VMACommand::EncodeWith(std::uint8_t opcode, std::wstring& text) {
  const std::size_t length = code.size();
  if (length == 0) return false;  // the operand never came: nothing to encode
  if (value > OperandLimit(operand)) return false;
  for (std::size_t k = 0; k < length; ++k) {
    code[length - 1 - k] = static_cast<std::uint8_t>((value >> (8 * k)) & 0xFF);
  }
  code[0] = static_cast<std::uint8_t>(code[0] | opcode);
  std::wstring form;
  for (std::uint8_t byte : code) {
    if (!form.empty()) form += L' ';
    form += Format(L"0x%02X", static_cast<unsigned>(byte));
  }
  text = std::move(form);
  return true;
}

bool VMACommand::EncodeByClass(const VMAClassOpcodes& opcodes, std::wstring& text) {
  const int opcode = opcodes[static_cast<std::size_t>(RegisterClassOf(operand))];
  if (opcode == kNo) return false;
  return EncodeWith(static_cast<std::uint8_t>(opcode), text);
}

bool VMACommand::EncodeJump(std::uint8_t opcode, std::wstring& text) {
  if (code.empty()) return false;
  const VMALink* link = labels.Find(operand);
  if (link == nullptr) return false;
  value = static_cast<std::uint32_t>(link->address);
  return EncodeWith(opcode, text);
}

#define QUILLON_VMA_CLONE(Class) \
  std::unique_ptr<VMACommand> Class::Clone() const { return std::make_unique<Class>(name, labels); }

// Register operands and plain numbers.
bool VMACommandPUSH::Encode(std::wstring& text) { return EncodeByClass(kPushOpcodes, text); }
int VMACommandPUSH::TakeOperand(const std::wstring& token) { return TakePushOperand(token); }
QUILLON_VMA_CLONE(VMACommandPUSH)

bool VMACommandPUSHR::Encode(std::wstring& text) { return EncodeByClass(kPushrOpcodes, text); }
int VMACommandPUSHR::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandPUSHR)

bool VMACommandPUSHF::Encode(std::wstring& text) { return EncodeByClass(kPushfOpcodes, text); }
int VMACommandPUSHF::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandPUSHF)

bool VMACommandPOP::Encode(std::wstring& text) { return EncodeByClass(kPopOpcodes, text); }
int VMACommandPOP::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandPOP)

bool VMACommandSET::Encode(std::wstring& text) { return EncodeByClass(kSetOpcodes, text); }
int VMACommandSET::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandSET)

bool VMACommandRST::Encode(std::wstring& text) { return EncodeByClass(kRstOpcodes, text); }
int VMACommandRST::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandRST)

bool VMACommandCLR::Encode(std::wstring& text) { return EncodeByClass(kClrOpcodes, text); }
int VMACommandCLR::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandCLR)

// Timers and counters take a register of any class or a plain number.
bool VMACommandTMR::Encode(std::wstring& text) { return EncodeWith(0xD9, text); }
int VMACommandTMR::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandTMR)

bool VMACommandCNT::Encode(std::wstring& text) { return EncodeWith(0xDA, text); }
int VMACommandCNT::TakeOperand(const std::wstring& token) { return TakeRegisterOperand(token); }
QUILLON_VMA_CLONE(VMACommandCNT)

// Jumps and the call.
bool VMACommandJMP::Encode(std::wstring& text) { return EncodeJump(0xF0, text); }
int VMACommandJMP::TakeOperand(const std::wstring& token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandJMP)

bool VMACommandJZ::Encode(std::wstring& text) { return EncodeJump(0xF1, text); }
int VMACommandJZ::TakeOperand(const std::wstring& token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandJZ)

bool VMACommandJNZ::Encode(std::wstring& text) { return EncodeJump(0xF2, text); }
int VMACommandJNZ::TakeOperand(const std::wstring& token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandJNZ)

bool VMACommandCALL::Encode(std::wstring& text) { return EncodeJump(0xF3, text); }
int VMACommandCALL::TakeOperand(const std::wstring& token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandCALL)

bool VMACommandDJNZ::Encode(std::wstring& text) { return EncodeJump(0xFD, text); }
int VMACommandDJNZ::TakeOperand(const std::wstring& token) { return TakeLabelOperand(token); }
QUILLON_VMA_CLONE(VMACommandDJNZ)

// Instructions without operand.
bool VMACommandDEL::Encode(std::wstring& text) { return EncodeWith(0x09, text); }
QUILLON_VMA_CLONE(VMACommandDEL)

bool VMACommandDUP::Encode(std::wstring& text) { return EncodeWith(0x0A, text); }
QUILLON_VMA_CLONE(VMACommandDUP)

bool VMACommandRET::Encode(std::wstring& text) { return EncodeWith(0x77, text); }
QUILLON_VMA_CLONE(VMACommandRET)

bool VMACommandNOP::Encode(std::wstring& text) { return EncodeWith(0x00, text); }
QUILLON_VMA_CLONE(VMACommandNOP)

bool VMACommandNOT::Encode(std::wstring& text) { return EncodeWith(0x08, text); }
QUILLON_VMA_CLONE(VMACommandNOT)

bool VMACommandAND::Encode(std::wstring& text) { return EncodeWith(0x02, text); }
QUILLON_VMA_CLONE(VMACommandAND)

bool VMACommandOR::Encode(std::wstring& text) { return EncodeWith(0x04, text); }
QUILLON_VMA_CLONE(VMACommandOR)

bool VMACommandXOR::Encode(std::wstring& text) { return EncodeWith(0x06, text); }
QUILLON_VMA_CLONE(VMACommandXOR)

bool VMACommandSHR::Encode(std::wstring& text) { return EncodeWith(0x40, text); }
QUILLON_VMA_CLONE(VMACommandSHR)

bool VMACommandSHL::Encode(std::wstring& text) { return EncodeWith(0x30, text); }
QUILLON_VMA_CLONE(VMACommandSHL)

#undef QUILLON_VMA_CLONE

}  // namespace quillon
