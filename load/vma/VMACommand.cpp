#include "VMACommand.h"

#include <algorithm>

namespace quillon {
namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The prefixes of the table looked up by an operand's first character, and those of more than one
// character to try before them, longest first: every operand that does not hit the encoding memo
// is looked at here a few times.
struct PrefixTable {
  std::array<OperandKind, 256> byFirst{};
  std::array<OperandKind, kOperandKindCount> longer{};
  std::size_t longerCount = 0;
};

constexpr PrefixTable kPrefixes = [] {
  PrefixTable table;
  table.byFirst.fill(OperandKind::kNone);
  for (std::size_t k = 0; k < kOperandKindCount; ++k) {
    const auto kind = static_cast<OperandKind>(k);
    const std::string_view prefix = OperandPrefix(kind);
    if (prefix.size() == 1) table.byFirst[static_cast<unsigned char>(prefix[0])] = kind;
    if (prefix.size() > 1) table.longer[table.longerCount++] = kind;
  }
  std::sort(table.longer.begin(), table.longer.begin() + static_cast<std::ptrdiff_t>(table.longerCount),
            [](OperandKind a, OperandKind b) { return OperandPrefix(a).size() > OperandPrefix(b).size(); });
  return table;
}();

}  // namespace

OperandKind OperandKindOf(std::string_view prefix) {
  if (prefix.empty()) return OperandKind::kNumber;
  // The longest prefix of the table that the operand's prefix begins with.
  for (std::size_t i = 0; i < kPrefixes.longerCount; ++i) {
    if (prefix.starts_with(OperandPrefix(kPrefixes.longer[i]))) return kPrefixes.longer[i];
  }
  return kPrefixes.byFirst[static_cast<unsigned char>(prefix[0])];
}

std::uint32_t OperandLimit(std::string_view operand) {
  const OperandKind kind =
      operand.empty() ? OperandKind::kNone : kPrefixes.byFirst[static_cast<unsigned char>(operand[0])];
  return static_cast<std::uint32_t>(OperandRange(kind == OperandKind::kNone ? OperandKind::kNumber : kind) - 1);
}

VMACommand::VMACommand(std::string mnemonic, const VMALabelTable& labelTable)
    : labels(labelTable), name(std::move(mnemonic)) {}

bool VMACommand::EncodeInto(std::string*) { return true; }

std::unique_ptr<VMACommand> VMACommand::Clone() const {
  return std::make_unique<VMACommand>(name, labels);
}

// The base takes nothing, as an instruction of one byte does.
int VMACommand::TakeOperand(std::string_view) { return TakeNoOperand(1); }

void VMACommand::Clear() {
  code.clear();
  operand.clear();
  kind_ = OperandKind::kNumber;
  value = 0;
  next = nullptr;
  address = 0;
}

bool VMACommand::TakesOperand() const { return false; }

// Every instruction of a source takes its operand twice, so the few bytes are set one by one
// rather than through the library's general assignment.
void VMACommand::SetLength(std::size_t length) {
  code.clear();
  for (std::size_t k = 0; k < length; ++k) code.push_back(0);
}

void VMACommand::SetOperand(std::string_view text) {
  operand.clear();
  for (char c : text) operand.push_back(c);
  kind_ = OperandKindOf(operand);
}

int VMACommand::TakeNoOperand(std::size_t length) {
  SetLength(length);
  return 0;
}

int VMACommand::TakeRegisterOperand(std::string_view token,
                                    const std::array<std::uint8_t, kOperandKindCount>& lengths) {
  SplitRegisterOperand(token);
  SetLength(lengths[static_cast<std::size_t>(token.empty() ? OperandKind::kNone : kind_)]);
  return 1;
}

int VMACommand::TakeLabelOperand(std::string_view token, std::size_t length) {
  SetLength(length);
  SetOperand(token);
  return 1;
}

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
  for (std::size_t k = 0; k < length; ++k) {
    code[length - 1 - k] = static_cast<std::uint8_t>((value >> (8 * k)) & 0xFF);
  }
  // A two-byte instruction's number may be wider than its second byte: the bits above it stay in
  // the first byte, where the opcode of markers and byte registers leaves them room (Opcodes.h).
  code[0] = static_cast<std::uint8_t>(code[0] | opcode);
  if (text != nullptr) {
    text->resize(kCodeByteText * length - 1);
    PutCodeText(text->data(), code.data(), length);
  }
  return true;
}

bool VMACommand::EncodeByClass(const VMAClassOpcodes& opcodes, std::string* text) {
  const int opcode = opcodes[static_cast<std::size_t>(kind_)];
  if (opcode < 0) return false;
  return EncodeWith(static_cast<std::uint8_t>(opcode), text);
}

bool VMACommand::EncodeJump(std::uint8_t opcode, std::string* text) {
  if (code.empty()) return false;
  const VMALink* link = labels.Find(operand);
  if (link == nullptr) return false;
  value = static_cast<std::uint32_t>(link->address);
  return EncodeWith(opcode, text);
}

}  // namespace quillon
