/*
 * Reads the device map into records, finds the record for a device letter, and maps listing
 * operands to VMAsm operands and back. Open must succeed before LoadDeviceMap yields records.
 * PutMappedOperand stores each token's result in the map's memo, and LoadDeviceMap clears that
 * memo so a reload forgets old mappings. MapOperand goes through PutMappedOperand into a local
 * buffer and then appends.
 */
#include "DeviceMap.h"

#include <cstring>
#include <string_view>

#include "DataFile.h"
#include "MelsecText.h"
#include "Numbers.h"
#include "PackedName.h"
#include "Tokens.h"

namespace quillon {
namespace {

// A map line: nothing trimmed, no comment; blanks, tabs, "-", "=" and line ends separate.
constexpr TokenRule kMapRule{"", "", " \t-=\r\n"};

// Drops everything above 16 bits so addresses stay modulo 65536, e.g. 0x10005 becomes 5.
std::uint16_t Low16(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }

}  // namespace

std::filesystem::path DeviceMap::Locate() { return FindDataFile(kFileName); }

bool DeviceMap::Open(const std::filesystem::path& name) {
  file_ = TextFile::Open(name, TextFile::Mode::Read);
  return file_ != nullptr;
}

bool DeviceMap::LoadDeviceMap() {
  records_.clear();
  mapped_.Clear();
  if (!file_) return false;
  // Always from the start, so that loading twice gives the same map.
  file_->Rewind();
  std::vector<MapString> read;
  std::string line;
  std::vector<std::string> tokens;
  while (file_->ReadLine(line)) {
    tokens.clear();
    AppendTokens(line, kMapRule, tokens);
    if (tokens.empty()) continue;
    // The records are already cleared, and `read` is dropped here, so a bad line leaves an empty
    // map.
    if (tokens.size() < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) LowerCaseInPlace(tokens[i]);
    MapString record;
    record.device = static_cast<unsigned char>(tokens[0][0]);
    // With the line "X0-X127 = X0 127" the tokens are x0, x127, x0, 127, so the prefix is 'x'. A
    // bare number as the third token gives no prefix.
    record.prefix = IsLetter(tokens[2][0]) ? static_cast<unsigned char>(tokens[2][0]) : 0;
    record.first = Low16(ReadAddress(tokens[0]));
    record.last = Low16(ReadAddress(tokens[1]));
    record.base = Low16(ReadAddress(tokens[2]));
    record.limit = Low16(ReadAddress(tokens[3]));
    read.push_back(record);
  }
  records_ = std::move(read);
  return true;
}

const MapString* DeviceMap::Find(char device) const {
  const auto letter = static_cast<unsigned char>(device);
  for (const MapString& record : records_) {
    // The first match wins, so later lines for the same letter are never consulted.
    if (record.device == letter) return &record;
  }
  return nullptr;
}

char* PutMappedOperand(char* out, std::span<char> token, const DeviceMap& map) {
  LowerCaseInPlace(token);
  if (token.empty()) return nullptr;
  const std::uint64_t packed = PackedName(std::string_view(token.data(), token.size()));
  if (const DeviceMap::MappedOperand* known = map.Mapped(packed)) {
    // A memo hit copies the whole room at once, which the header allows, and the stored length
    // sets the end.
    std::memcpy(out, known->text, kMaxMappedOperand);
    return out + known->length;
  }
  const MapString* record = map.Find(token[0]);
  if (record == nullptr) return nullptr;
  const std::uint16_t address = Low16(ReadAddress(std::string_view(token.data(), token.size())));
  // With first 10, base 0 and limit 127, address 12 gives 2. Address 5 wraps to 65531, which is
  // above the limit and is refused.
  const auto target = static_cast<std::uint16_t>(address - record->first + record->base);
  if (target > record->limit) return nullptr;
  char* const start = out;
  if (record->prefix != 0) *out++ = static_cast<char>(record->prefix);
  // A 16-bit value takes at most five digits, so with a prefix it fits kMaxMappedOperand.
  out = PutDecimal(out, target);
  DeviceMap::MappedOperand mapped;
  mapped.length = static_cast<std::uint8_t>(out - start);
  std::memcpy(mapped.text, start, mapped.length);
  map.RememberMapped(packed, mapped);
  return out;
}

std::string DeviceOfOperand(const DeviceMap& map, char prefix, std::uint16_t target) {
  const auto wanted = static_cast<unsigned char>(LowerCase(prefix));
  for (const MapString& record : map.Records()) {
    if (map.Find(static_cast<char>(record.device)) != &record) continue;  // a later line of its letter
    if (record.prefix != wanted || target < record.base || target > record.limit) continue;
    // This inverts the forward mapping: target 2 with base 0 and first 10 gives address 12.
    const auto address = static_cast<std::uint16_t>(target - record.base + record.first);
    const auto letter = static_cast<char>(record.device);
    // Only ASCII lower-case letters are raised; any other byte stays as it is.
    std::string name(1, letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter);
    return name + std::to_string(address);
  }
  return {};
}

bool MapOperand(std::span<char> token, const DeviceMap& map, std::string& text) {
  char mapped[kMaxMappedOperand];
  const char* end = PutMappedOperand(mapped, token, map);
  if (end == nullptr) return false;
  text.append(mapped, static_cast<std::size_t>(end - mapped));
  return true;
}

}  // namespace quillon
