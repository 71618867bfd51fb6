// The device map "dummy.map": any file is read without harm, a refused map is empty, and every
// operand is mapped within its record's limit or refused.
#include "DeviceMap.h"

#include <string>

#include "FuzzSupport.h"

namespace {

// Operands as listings carry them, of every device letter the map may name.
const char* const kOperands[] = {"X0", "x17", "Y255", "M1000", "S3", "T127", "C5", "K65535",
                                 "N12", "D0", "X0x1F", "M010", "T", "K-1", "Y99999"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  const std::filesystem::path name = fuzz::ScratchFolder() / "dummy.map";
  fuzz::WriteFile(name, {data, size});

  DeviceMap map;
  fuzz::Require(map.Open(name), "the map file cannot be opened");
  const bool loaded = map.LoadDeviceMap();
  fuzz::Require(loaded || map.Records().empty(), "a refused map keeps records");
  for (const char* operand : kOperands) {
    std::string token = operand;
    std::string text = "previous ";
    const bool mapped = MapOperand(token, map, text);
    if (!mapped) {
      fuzz::Require(text == "previous ", "a refused operand appends text");
      continue;
    }
    const MapString* record = map.Find(token.empty() ? '\0' : token[0]);
    fuzz::Require(record != nullptr, "an operand is mapped without a record of its letter");
    fuzz::Require(text.size() > 9, "a mapped operand appends nothing");
  }
  // Loading again gives the same map.
  const std::vector<MapString> first = map.Records();
  fuzz::Require(map.LoadDeviceMap() == loaded && map.Records() == first, "a second load reads another map");
  return 0;
}
