#include "MelsecCommand.h"

#include <algorithm>
#include <utility>

#include "Numbers.h"

namespace quillon {
namespace {

// Appends the marker cell `number`: "m" and its number.
void AppendCell(std::wstring& text, int number) {
  text += L'm';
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

std::wstring TranslationState::Label(const std::wstring& level, int block) {
  std::wstring label = L"_N" + level;
  if (block > 0) label += L"_" + std::to_wstring(block);
  return label;
}

std::wstring TranslationState::OpenBlock(const std::wstring& level) {
  Level& state = levels_[level];
  const int block = state.blocks++;
  state.open.push_back(block);
  return Label(level, block);
}

std::wstring TranslationState::CloseBlock(const std::wstring& level) {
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

MelsecCommand::MelsecCommand(std::wstring name, bool usesResult, DeviceMap* map, TranslationState* state)
    : map_(map), name_(std::move(name)), usesResult_(usesResult), state_(state) {}

bool MelsecCommand::Generate(std::wstring& /*text*/) { return true; }

std::unique_ptr<MelsecCommand> MelsecCommand::Clone() const {
  return std::unique_ptr<MelsecCommand>(new MelsecCommand(*this));
}

std::size_t MelsecCommand::TakeOperands(TokenList& /*tokens*/, std::size_t /*position*/) { return 0; }

std::wstring* MelsecCommand::Operand(std::size_t offset) const {
  if (tokens_ == nullptr) return nullptr;
  const std::size_t index = operand_ + offset;
  if (index < operand_ || index >= tokens_->size()) return nullptr;
  return &(*tokens_)[index];
}

std::size_t MelsecCommand::BindOperand(TokenList& tokens, std::size_t position) {
  tokens_ = &tokens;
  operand_ = position;
  return 1;
}

bool MelsecCommand::NextUsesResult() const { return next_ != nullptr && next_->UsesResult(); }

void MelsecCommand::WriteDup(std::wstring& text) const {
  if (NextUsesResult()) text = L"\tdup\n";
}

bool MelsecCommand::MapOperandText(std::wstring& text, std::size_t offset) const {
  std::wstring* token = Operand(offset);
  if (token == nullptr || map_ == nullptr) return false;
  return MapOperand(*token, *map_, text);
}

bool MelsecCommand::GenerateContact(std::wstring& text, const wchar_t* prefix, const wchar_t* suffix) const {
  // Written straight into the text, which is empty when Generate is called; on failure it is
  // not used.
  text = prefix;
  const std::size_t operand = text.size();
  if (!MapOperandText(text)) return false;
  // A contact reads a timer (or a counter mapped onto a timer) through its output cell: t5
  // becomes ty5.
  if (text[operand] == L't') text.insert(operand + 1, 1, L'y');
  text += suffix;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Contacts: load, and, or; plain, inverted, rising edge, falling edge.

bool MelsecCommandLD::Generate(std::wstring& text) { return GenerateContact(text, L"\tpush\t", L"\n"); }
bool MelsecCommandLDI::Generate(std::wstring& text) { return GenerateContact(text, L"\tpush\t", L"\n\tnot\n"); }
bool MelsecCommandLDP::Generate(std::wstring& text) { return GenerateContact(text, L"\tpushr\t", L"\n"); }
bool MelsecCommandLDF::Generate(std::wstring& text) { return GenerateContact(text, L"\tpushf\t", L"\n"); }
bool MelsecCommandAND::Generate(std::wstring& text) { return GenerateContact(text, L"\tpush\t", L"\n\tand\n"); }
bool MelsecCommandANI::Generate(std::wstring& text) {
  return GenerateContact(text, L"\tpush\t", L"\n\tnot\n\tand\n");
}
bool MelsecCommandANDP::Generate(std::wstring& text) { return GenerateContact(text, L"\tpushr\t", L"\n\tand\n"); }
bool MelsecCommandANDF::Generate(std::wstring& text) { return GenerateContact(text, L"\tpushf\t", L"\n\tand\n"); }
bool MelsecCommandOR::Generate(std::wstring& text) { return GenerateContact(text, L"\tpush\t", L"\n\tor\n"); }
bool MelsecCommandORI::Generate(std::wstring& text) {
  return GenerateContact(text, L"\tpush\t", L"\n\tnot\n\tor\n");
}
bool MelsecCommandORP::Generate(std::wstring& text) { return GenerateContact(text, L"\tpushr\t", L"\n\tor\n"); }
bool MelsecCommandORF::Generate(std::wstring& text) { return GenerateContact(text, L"\tpushf\t", L"\n\tor\n"); }

// ---------------------------------------------------------------------------------------------
// Blocks, inversion and end: they never fail.

bool MelsecCommandANB::Generate(std::wstring& text) {
  text = L"\tand\n";
  return true;
}

bool MelsecCommandORB::Generate(std::wstring& text) {
  text = L"\tor\n";
  return true;
}

bool MelsecCommandINV::Generate(std::wstring& text) {
  text = L"\tnot\n";
  return true;
}

bool MelsecCommandEND::Generate(std::wstring& text) {
  text = L"\tret\n";
  return true;
}

// ---------------------------------------------------------------------------------------------
// Stack: the current result is kept in a marker cell per nesting level.

bool MelsecCommandMPS::Generate(std::wstring& text) {
  WriteDup(text);
  --State().stackCell;
  text += L"\tpop\t";
  AppendCell(text, State().stackCell);
  text += L'\n';
  return true;
}

bool MelsecCommandMRD::Generate(std::wstring& text) {
  text = L"\tpush\t";
  AppendCell(text, State().stackCell);
  text += L'\n';
  return true;
}

bool MelsecCommandMPP::Generate(std::wstring& text) {
  text = L"\tpush\t";
  AppendCell(text, State().stackCell);
  text += L'\n';
  ++State().stackCell;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Master control: MC skips its block up to the label that its MCR defines when the current
// result is zero.

bool MelsecCommandMC::Generate(std::wstring& text) {
  WriteDup(text);
  std::wstring level;
  if (!MapOperandText(level)) return false;
  text += L"\tjz\t" + State().OpenBlock(level) + L"\n";
  return true;
}

bool MelsecCommandMCR::Generate(std::wstring& text) {
  std::wstring level;
  if (!MapOperandText(level)) return false;
  text = State().CloseBlock(level) + L":\tnop\n";
  return true;
}

// ---------------------------------------------------------------------------------------------
// Outputs: each stores the current result and so duplicates it first when the next command
// still needs it.

std::size_t MelsecCommandOUT::TakeOperands(TokenList& tokens, std::size_t position) {
  BindOperand(tokens, position);
  kind_ = kOutput;
  std::wstring* device = Operand();
  if (device == nullptr || device->empty()) return 1;
  LowerCaseInPlace(*device);
  if ((*device)[0] == L't') kind_ = kTimer;
  if ((*device)[0] == L'c') kind_ = kCounter;
  return kind_ == kOutput ? 1 : 2;
}

bool MelsecCommandOUT::Generate(std::wstring& text) {
  WriteDup(text);
  if (kind_ == kOutput) {
    text += L"\tpop\t";
    if (!MapOperandText(text)) return false;
    text += L'\n';
    return true;
  }
  std::wstring device;
  if (!MapOperandText(device)) return false;
  // A timer or counter: the coil writes the input cell (tx5), the preset is pushed, and the
  // timer or counter instruction names the device by its mapped address (5).
  std::wstring preset;
  if (!MapOperandText(preset, 1)) return false;
  device.insert(1, 1, L'x');
  text += L"\tpop\t" + device + L"\n\tpush\t" + preset + L"\n";
  text += kind_ == kTimer ? L"\ttmr\t" : L"\tcnt\t";
  text += device.substr(std::min<std::size_t>(2, device.size())) + L"\n";
  return true;
}

bool MelsecCommandSET::Generate(std::wstring& text) {
  std::wstring* token = Operand();
  if (token == nullptr) return false;
  LowerCaseInPlace(*token);
  // Timers and counters cannot be set.
  if (!token->empty() && ((*token)[0] == L't' || (*token)[0] == L'c')) return false;
  WriteDup(text);
  text += L"\tset\t";
  if (!MapOperandText(text)) return false;
  text += L'\n';
  return true;
}

bool MelsecCommandRST::Generate(std::wstring& text) {
  WriteDup(text);
  text += L"\trst\t";
  if (!MapOperandText(text)) return false;
  text += L'\n';
  return true;
}

namespace {

// PLS and PLF: the current result goes into an edge cell of its own, whose rising (pushr) or
// falling (pushf) edge is stored into the device. The cell is taken even when the device then
// does not map.
void WriteEdgeCell(std::wstring& text, TranslationState& state, const wchar_t* edge) {
  const int cell = state.edgeCell--;
  text += L"\tpop\t";
  AppendCell(text, cell);
  text += L'\n';
  text += edge;
  AppendCell(text, cell);
  text += L'\n';
}

}  // namespace

bool MelsecCommandPLS::Generate(std::wstring& text) {
  WriteDup(text);
  WriteEdgeCell(text, State(), L"\tpushr\t");
  std::wstring operand;
  if (!MapOperandText(operand)) return false;
  text += L"\tpop\t" + operand + L"\n";
  return true;
}

bool MelsecCommandPLF::Generate(std::wstring& text) {
  WriteDup(text);
  WriteEdgeCell(text, State(), L"\tpushf\t");
  std::wstring operand;
  if (!MapOperandText(operand)) return false;
  text += L"\tpop\t" + operand + L"\n";
  return true;
}

}  // namespace quillon
