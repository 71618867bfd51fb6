#include "DvpEncoding.h"

#include <algorithm>
#include <optional>
#include <span>

#include "Cp1251.h"
#include "DvpCodes.h"
#include "DvpTranslator.h"
#include "HandListing.h"
#include "Numbers.h"
#include "Translation.h"
#include "WideText.h"

namespace quillon::tools {
namespace {

struct Token {
  std::string_view text;
  int line;
};

// A device operand as the listing names it: a letter and its number.
struct Device {
  char letter;
  std::uint32_t number;
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameMnemonic(std::string_view token, std::string_view mnemonic) {
  if (token.size() != mnemonic.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (Upper(token[i]) != mnemonic[i]) return false;
  }
  return true;
}

const dvp::InstructionRow* FindMnemonic(std::span<const dvp::InstructionRow> rows, std::string_view token) {
  for (const dvp::InstructionRow& row : rows) {
    if (SameMnemonic(token, row.mnemonic)) return &row;
  }
  return nullptr;
}

const dvp::DeviceKindRow* FindDevice(char letter) {
  for (const dvp::DeviceKindRow& row : dvp::kDeviceKinds) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

// The number after the letter, read as the MELSEC stage reads addresses (ReadUnsigned: "0x" and
// hexadecimal digits, a leading 0 and octal digits, else decimal), but only when the digits are
// the whole rest of the token: a DVP program has no room for what the stage would skip.
std::optional<std::uint32_t> ReadWholeNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned base = 10;
  std::string_view body = digits;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    body = digits.substr(2);
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
  }
  for (char c : body) {
    if (DigitValue(c, base) < 0) return std::nullopt;
  }
  return ReadUnsigned(digits);
}

std::optional<Device> ReadDevice(std::string_view token) {
  if (token.size() < 2) return std::nullopt;
  const char letter = Upper(token[0]);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  const std::optional<std::uint32_t> number = ReadWholeNumber(token.substr(1));
  if (!number) return std::nullopt;
  return Device{letter, *number};
}

// A token of the listing for a message: UTF-8, and not longer than a message needs.
std::string Quoted(std::string_view token) {
  constexpr std::size_t kShown = 40;
  std::string text = "'" + ToUtf8(DecodeCp1251(token.substr(0, kShown)));
  if (token.size() > kShown) text += "...";
  return text + "'";
}

// "S0-S1023, X0-X255, ...": the devices an operand may name, from the table.
std::string DeviceRanges() {
  std::string text;
  for (const dvp::DeviceKindRow& row : dvp::kDeviceKinds) {
    if (!text.empty()) text += ", ";
    text += std::string(1, row.letter) + "0-" + row.letter + std::to_string(row.kinds * dvp::kNumbersPerKind - 1);
  }
  return text;
}

// The levels of master control: a level is the number of a device of any kind, so there are as
// many as the device with the most numbers has.
constexpr std::uint32_t kLevels = [] {
  int most = 0;
  for (const dvp::DeviceKindRow& row : dvp::kDeviceKinds) most = std::max(most, row.kinds * dvp::kNumbersPerKind);
  return static_cast<std::uint32_t>(most);
}();
// A level is written as the operand of the first of these devices that holds its number: levels
// below 256 as X, as the example programs have them, the others as S.
constexpr char kLevelDevices[] = {'X', 'S'};

class Encoder {
 public:
  Encoder(std::vector<std::uint16_t>& words, EncodingFault& fault) : words_(words), fault_(fault) {}

  bool Encode(std::string_view bytes, int& instructions) {
    const std::string text = ListingCodePageText(bytes);
    ForEachListingToken(text, [this](std::string_view token, int line) { tokens_.push_back(Token{token, line}); });
    instructions = 0;
    for (at_ = 0; at_ < tokens_.size(); ++instructions) {
      if (!Instruction(tokens_[at_++])) return false;
    }
    return true;
  }

 private:
  bool Fail(int line, std::string text) {
    fault_ = EncodingFault{line, std::move(text)};
    return false;
  }

  void Word(int word) {
    words_.push_back(static_cast<std::uint16_t>(word));
    fillRun_ = words_.back() == DvpTranslator::kFillWord ? fillRun_ + 1 : 0;
  }
  // An operand word of a three- or four-word form. Only its low byte counts, but the DVP stage
  // takes the END word for the program's end wherever it stands: a byte that would make one is
  // written with a high byte of 1.
  void OperandWord(int byte) { Word(byte == DvpTranslator::kEndWord ? 0x0100 | byte : byte); }

  // The operand token after `mnemonic`, or a fault naming what is missing.
  const Token* Operand(const Token& mnemonic) {
    if (at_ < tokens_.size()) return &tokens_[at_++];
    Fail(mnemonic.line, Fill(Tr("%1 needs an operand, and the listing ends"), {Quoted(mnemonic.text)}));
    return nullptr;
  }

  bool Instruction(const Token& mnemonic) {
    if (ended_) {
      return Fail(mnemonic.line, Fill(Tr("%1 after END: a DVP program ends at its END"), {Quoted(mnemonic.text)}));
    }
    if (const dvp::InstructionRow* row = FindMnemonic(dvp::kOperandless, mnemonic.text)) {
      Word(row->code);
      if (fillRun_ == DvpTranslator::kFillRunEnd) {
        return Fail(mnemonic.line, Fill(Tr("NOP the %1th time in a row: so many NOPs end a DVP program"),
                                        {std::to_string(DvpTranslator::kFillRunEnd)}));
      }
      return true;
    }
    if (SameMnemonic(mnemonic.text, "END")) {
      ended_ = true;
      return true;
    }
    if (const dvp::InstructionRow* row = FindMnemonic(dvp::kMasterControl, mnemonic.text)) {
      return Level(*row, mnemonic);
    }
    const dvp::InstructionRow* row = FindMnemonic(dvp::kDeviceInstructions, mnemonic.text);
    if (row == nullptr) {
      return Fail(mnemonic.line, Fill(Tr("%1 is no instruction of a DVP program"), {Quoted(mnemonic.text)}));
    }
    const Token* operand = Operand(mnemonic);
    if (operand == nullptr) return false;
    const std::optional<Device> device = ReadDevice(operand->text);
    const dvp::DeviceKindRow* kind = device ? FindDevice(device->letter) : nullptr;
    if (kind == nullptr || device->number >= static_cast<std::uint32_t>(kind->kinds * dvp::kNumbersPerKind)) {
      return Fail(operand->line, Fill(Tr("%1 is no operand of %2 in a DVP program: one of %3"),
                                      {Quoted(operand->text), row->mnemonic, DeviceRanges()}));
    }
    if (SameMnemonic(row->mnemonic, dvp::kCoilMnemonic) && Preset()) return Coil(*device, operand->line);
    DeviceWord(row->code, *kind, device->number);
    return true;
  }

  // An operand kind and the number within it, in the form of `code`.
  void DeviceWord(int code, const dvp::DeviceKindRow& kind, std::uint32_t number) {
    const int kindCode = kind.first + static_cast<int>(number) / dvp::kNumbersPerKind;
    const int byte = static_cast<int>(number) % dvp::kNumbersPerKind;
    if (code >= dvp::kFirstOneWordCode) {
      Word(code | kindCode << dvp::kOneWordKindShift | byte);
    } else {
      Word(code);
      OperandWord(byte);
      OperandWord(kindCode);
    }
  }

  bool Level(const dvp::InstructionRow& row, const Token& mnemonic) {
    const Token* operand = Operand(mnemonic);
    if (operand == nullptr) return false;
    const std::optional<Device> level = ReadDevice(operand->text);
    if (!level || level->letter != dvp::kLevelLetter || level->number >= kLevels) {
      return Fail(operand->line, Fill(Tr("%1 is no level of %2 in a DVP program: one of N0-N%3"),
                                      {Quoted(operand->text), row.mnemonic, std::to_string(kLevels - 1)}));
    }
    for (char letter : kLevelDevices) {
      const dvp::DeviceKindRow* kind = FindDevice(letter);
      if (level->number < static_cast<std::uint32_t>(kind->kinds * dvp::kNumbersPerKind)) {
        DeviceWord(row.code, *kind, level->number);
        return true;
      }
    }
    return Fail(operand->line, Fill(Tr("%1 has no device to stand for it"), {Quoted(operand->text)}));
  }

  // Whether the token after an OUT's device is a preset: then the OUT is a timer's or a
  // counter's coil, which the DVP stage lists with its preset on the next line.
  bool Preset() const { return at_ < tokens_.size() && Upper(tokens_[at_].text[0]) == dvp::kPresetLetter; }

  bool Coil(const Device& device, int line) {
    const dvp::CoilRow* coil = nullptr;
    for (const dvp::CoilRow& row : dvp::kCoils) {
      if (row.device == device.letter) coil = &row;
    }
    const Token& preset = tokens_[at_++];
    if (coil == nullptr) {
      return Fail(line, Fill(Tr("a preset %1 goes only with a timer or a counter (T, C)"), {Quoted(preset.text)}));
    }
    const std::optional<Device> value = ReadDevice(preset.text);
    constexpr std::uint32_t kMostPreset = 0xFFFF;
    if (!value || value->number > kMostPreset) {
      return Fail(preset.line, Fill(Tr("%1 is no preset: K0-K%2"), {Quoted(preset.text), std::to_string(kMostPreset)}));
    }
    Word(coil->code);
    OperandWord(static_cast<int>(device.number));
    OperandWord(static_cast<int>(value->number & 0xFF));
    OperandWord(static_cast<int>(value->number >> 8));
    return true;
  }

  std::vector<std::uint16_t>& words_;
  EncodingFault& fault_;
  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  int fillRun_ = 0;
  bool ended_ = false;
};

}  // namespace

bool EncodeListingWords(std::string_view bytes, std::vector<std::uint16_t>& words, EncodingFault& fault,
                        int* instructions) {
  words.clear();
  int count = 0;
  const bool encoded = Encoder(words, fault).Encode(bytes, count);
  if (!encoded) words.clear();
  if (instructions != nullptr) *instructions = count;
  return encoded;
}

bool EncodeListing(std::string_view bytes, std::vector<std::uint8_t>& program, EncodingFault& fault) {
  program.clear();
  std::vector<std::uint16_t> words;
  if (!EncodeListingWords(bytes, words, fault)) return false;
  words.push_back(DvpTranslator::kEndWord);
  const auto size = static_cast<std::uintmax_t>(DvpTranslator::kHeaderSize) + 2 * words.size();
  if (size > static_cast<std::uintmax_t>(DvpTranslator::kMaxFileSize)) {
    fault = EncodingFault{0, Fill(Tr("the program takes %1 bytes, more than the %2 of a DVP file the loader reads"),
                                      {std::to_string(size), std::to_string(DvpTranslator::kMaxFileSize)})};
    return false;
  }
  program.assign(static_cast<std::size_t>(DvpTranslator::kHeaderSize), 0);
  program.reserve(static_cast<std::size_t>(size));
  for (const std::uint16_t word : words) {
    program.push_back(static_cast<std::uint8_t>(word & 0xFF));
    program.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return true;
}

}  // namespace quillon::tools
