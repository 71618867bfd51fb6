// The device map "dummy.map": any file is read without harm, a refused map is empty, and every
// operand is mapped within its record's limit or refused.
#include "DeviceMap.h"

#include <string>

#include "FuzzSupport.h"

namespace {

// Operands as listings carry them, of every device letter the map may name.
const wchar_t* const kOperands[] = {L"X0", L"x17", L"Y255", L"M1000", L"S3", L"T127", L"C5", L"K65535",
                                    L"N12", L"D0", L"X0x1F", L"M010", L"T", L"K-1", L"Y99999"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::filesystem::path name = fuzz::ScratchFolder() / "dummy.map";
  fuzz::WriteFile(name, {data, size});

  DeviceMap map;
  fuzz::Require(map.Open(name), "the map file cannot be opened");
  const bool loaded = map.LoadDeviceMap();
  fuzz::Require(loaded || map.Records().empty(), "a refused map keeps records");
  for (const wchar_t* operand : kOperands) {
    std::wstring token = operand;
    std::wstring text = L"previous ";
    const bool mapped = MapOperand(token, map, text);
    if (!mapped) {
      fuzz::Require(text == L"previous ", "a refused operand appends text");
      continue;
    }
    const MapString* record = map.Find(token.empty() ? L'\0' : token[0]);
    fuzz::Require(record != nullptr, "an operand is mapped without a record of its letter");
    fuzz::Require(text.size() > 9, "a mapped operand appends nothing");
  }
  // Loading again gives the same map.
  const std::vector<MapString> first = map.Records();
  fuzz::Require(map.LoadDeviceMap() == loaded && map.Records() == first, "a second load reads another map");
  return 0;
}
