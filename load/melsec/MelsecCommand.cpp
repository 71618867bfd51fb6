#include "MelsecCommand.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Numbers.h"

namespace quillon {
namespace {

// Appends the marker cell `number`: "m" and its number.
void AppendCell(std::string& text, int number) {
  text += 'm';
  AppendDecimal(text, number);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TranslationState

void TranslationState::Reset() {
  stackCell = kFirstStackCell;
  edgeCell = kFirstEdgeCell;
  levels_.clear();
}

std::string TranslationState::Label(const std::string& level, int block) {
  std::string label = "_N" + level;
  if (block > 0) label += "_" + std::to_string(block);
  return label;
}

std::string TranslationState::OpenBlock(const std::string& level) {
  Level& state = levels_[level];
  const int block = state.blocks++;
  state.open.push_back(block);
  return Label(level, block);
}

std::string TranslationState::CloseBlock(const std::string& level) {
  Level& state = levels_[level];
  int block = 0;
  if (state.open.empty()) {
    block = state.blocks++;
  } else {
    block = state.open.back();
    state.open.pop_back();
  }
  return Label(level, block);
}

// ---------------------------------------------------------------------------------------------
// MelsecCommand

MelsecCommand::MelsecCommand(std::string name, bool usesResult, DeviceMap* map, TranslationState* state)
    : map_(map), name_(std::move(name)), usesResult_(usesResult), state_(state) {}

bool MelsecCommand::Generate(std::string& /*text*/) { return true; }

std::unique_ptr<MelsecCommand> MelsecCommand::Clone() const {
  return std::unique_ptr<MelsecCommand>(new MelsecCommand(*this));
}

std::size_t MelsecCommand::TakeOperands(TokenList& /*tokens*/, std::size_t /*position*/) { return 0; }

std::span<char> MelsecCommand::Operand(std::size_t offset) const {
  if (tokens_ == nullptr) return {};
  const std::size_t index = operand_ + offset;
  if (index < operand_ || index >= tokens_->size()) return {};
  return tokens_->Bytes(index);
}

bool MelsecCommand::NextUsesResult() const { return next_ != nullptr && next_->UsesResult(); }

void MelsecCommand::WriteDup(std::string& text) const {
  if (NextUsesResult()) text = "\tdup\n";
}

bool MelsecCommand::MapOperandText(std::string& text, std::size_t offset) const {
  const std::span<char> token = Operand(offset);
  if (token.empty() || map_ == nullptr) return false;
  return MapOperand(token, *map_, text);
}

char* MelsecCommand::PutOperand(char* out, std::size_t offset) const {
  const std::span<char> token = Operand(offset);
  if (token.empty() || map_ == nullptr) return nullptr;
  return PutMappedOperand(out, token, *map_);
}

bool MelsecCommand::GenerateContact(std::string& text, std::string_view prefix, std::string_view suffix) const {
  // Built in place and handed over at once; the text is empty when Generate is called, and on
  // failure it is not used. The prefixes and suffixes of the contacts are a few characters: the
  // bounds below only keep the buffer safe, they never cut one.
  char line[64];
  char* const operand = PutText(line, prefix.substr(0, 32));
  char* out = PutOperand(operand);
  if (out == nullptr) return false;
  // A contact reads a timer (or a counter mapped onto a timer) through its output cell: t5
  // becomes ty5.
  if (*operand == 't') {
    std::memmove(operand + 2, operand + 1, static_cast<std::size_t>(out - operand - 1));
    operand[1] = 'y';
    ++out;
  }
  out = PutText(out, suffix.substr(0, 16));
  text.assign(line, out);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Contacts: load, and, or; plain, inverted, rising edge, falling edge.

bool MelsecCommandLD::Generate(std::string& text) { return GenerateContact(text, "\tpush\t", "\n"); }
bool MelsecCommandLDI::Generate(std::string& text) { return GenerateContact(text, "\tpush\t", "\n\tnot\n"); }
bool MelsecCommandLDP::Generate(std::string& text) { return GenerateContact(text, "\tpushr\t", "\n"); }
bool MelsecCommandLDF::Generate(std::string& text) { return GenerateContact(text, "\tpushf\t", "\n"); }
bool MelsecCommandAND::Generate(std::string& text) { return GenerateContact(text, "\tpush\t", "\n\tand\n"); }
bool MelsecCommandANI::Generate(std::string& text) {
  return GenerateContact(text, "\tpush\t", "\n\tnot\n\tand\n");
}
bool MelsecCommandANDP::Generate(std::string& text) { return GenerateContact(text, "\tpushr\t", "\n\tand\n"); }
bool MelsecCommandANDF::Generate(std::string& text) { return GenerateContact(text, "\tpushf\t", "\n\tand\n"); }
bool MelsecCommandOR::Generate(std::string& text) { return GenerateContact(text, "\tpush\t", "\n\tor\n"); }
bool MelsecCommandORI::Generate(std::string& text) {
  return GenerateContact(text, "\tpush\t", "\n\tnot\n\tor\n");
}
bool MelsecCommandORP::Generate(std::string& text) { return GenerateContact(text, "\tpushr\t", "\n\tor\n"); }
bool MelsecCommandORF::Generate(std::string& text) { return GenerateContact(text, "\tpushf\t", "\n\tor\n"); }

// ---------------------------------------------------------------------------------------------
// Blocks, inversion and end: they never fail.

bool MelsecCommandANB::Generate(std::string& text) {
  text = "\tand\n";
  return true;
}

bool MelsecCommandORB::Generate(std::string& text) {
  text = "\tor\n";
  return true;
}

bool MelsecCommandINV::Generate(std::string& text) {
  text = "\tnot\n";
  return true;
}

bool MelsecCommandEND::Generate(std::string& text) {
  text = "\tret\n";
  return true;
}

// ---------------------------------------------------------------------------------------------
// Stack: the current result is kept in a marker cell per nesting level.

bool MelsecCommandMPS::Generate(std::string& text) {
  WriteDup(text);
  --State().stackCell;
  text += "\tpop\t";
  AppendCell(text, State().stackCell);
  text += '\n';
  return true;
}

bool MelsecCommandMRD::Generate(std::string& text) {
  text = "\tpush\t";
  AppendCell(text, State().stackCell);
  text += '\n';
  return true;
}

bool MelsecCommandMPP::Generate(std::string& text) {
  text = "\tpush\t";
  AppendCell(text, State().stackCell);
  text += '\n';
  ++State().stackCell;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Master control: MC skips its block up to the label that its MCR defines when the current
// result is zero.

bool MelsecCommandMC::Generate(std::string& text) {
  WriteDup(text);
  std::string level;
  if (!MapOperandText(level)) return false;
  text += "\tjz\t" + State().OpenBlock(level) + "\n";
  return true;
}

bool MelsecCommandMCR::Generate(std::string& text) {
  std::string level;
  if (!MapOperandText(level)) return false;
  text = State().CloseBlock(level) + ":\tnop\n";
  return true;
}

// ---------------------------------------------------------------------------------------------
// Outputs: each stores the current result and so duplicates it first when the next command
// still needs it.

std::size_t MelsecCommandOUT::TakeOperands(TokenList& tokens, std::size_t position) {
  BindOperand(tokens, position);
  kind_ = kOutput;
  const std::span<char> device = Operand();
  if (device.empty()) return 1;
  LowerCaseInPlace(device);
  if (device[0] == 't') kind_ = kTimer;
  if (device[0] == 'c') kind_ = kCounter;
  return kind_ == kOutput ? 1 : 2;
}

bool MelsecCommandOUT::Generate(std::string& text) {
  WriteDup(text);
  if (kind_ == kOutput) {
    text += "\tpop\t";
    if (!MapOperandText(text)) return false;
    text += '\n';
    return true;
  }
  char device[kMaxMappedOperand];
  const char* const deviceEnd = PutOperand(device);
  if (deviceEnd == nullptr) return false;
  // A timer or counter: the coil writes the input cell (tx5), the preset is pushed, and the
  // timer or counter instruction names the device by its mapped address (5).
  char preset[kMaxMappedOperand];
  const char* const presetEnd = PutOperand(preset, 1);
  if (presetEnd == nullptr) return false;
  const std::string_view address(device + 1, static_cast<std::size_t>(deviceEnd - device - 1));
  char lines[64];
  char* out = PutText(lines, "\tpop\t");
  *out++ = device[0];
  *out++ = 'x';
  out = PutText(out, address);
  out = PutText(out, "\n\tpush\t");
  out = PutText(out, std::string_view(preset, static_cast<std::size_t>(presetEnd - preset)));
  out = PutText(out, kind_ == kTimer ? "\n\ttmr\t" : "\n\tcnt\t");
  out = PutText(out, address);
  *out++ = '\n';
  text.append(lines, out);
  return true;
}

bool MelsecCommandSET::Generate(std::string& text) {
  const std::span<char> token = Operand();
  if (token.empty()) return false;
  LowerCaseInPlace(token);
  // Timers and counters cannot be set.
  if (token[0] == 't' || token[0] == 'c') return false;
  WriteDup(text);
  text += "\tset\t";
  if (!MapOperandText(text)) return false;
  text += '\n';
  return true;
}

bool MelsecCommandRST::Generate(std::string& text) {
  WriteDup(text);
  text += "\trst\t";
  if (!MapOperandText(text)) return false;
  text += '\n';
  return true;
}

namespace {

// PLS and PLF: the current result goes into an edge cell of its own, whose rising (pushr) or
// falling (pushf) edge is stored into the device. The cell is taken even when the device then
// does not map.
void WriteEdgeCell(std::string& text, TranslationState& state, const char* edge) {
  const int cell = state.edgeCell--;
  text += "\tpop\t";
  AppendCell(text, cell);
  text += '\n';
  text += edge;
  AppendCell(text, cell);
  text += '\n';
}

}  // namespace

bool MelsecCommandPLS::Generate(std::string& text) {
  WriteDup(text);
  WriteEdgeCell(text, State(), "\tpushr\t");
  std::string operand;
  if (!MapOperandText(operand)) return false;
  text += "\tpop\t" + operand + "\n";
  return true;
}

bool MelsecCommandPLF::Generate(std::string& text) {
  WriteDup(text);
  WriteEdgeCell(text, State(), "\tpushf\t");
  std::string operand;
  if (!MapOperandText(operand)) return false;
  text += "\tpop\t" + operand + "\n";
  return true;
}

}  // namespace quillon
