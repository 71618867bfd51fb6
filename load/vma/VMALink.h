#pragma once
// The label table of the VMA assembler: every label defined in the source, in order of
// definition, with the address of the instruction that follows its definition.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

// One entry of the label table.
struct VMALink {
  std::string label;         // the name in front of the colon, case kept
  std::int32_t address = 0;   // byte offset of the first instruction after the definition
};

// Labels in order of definition. A name is defined once: the first definition wins and later
// ones change nothing. Names are compared exactly, case and all; a hash index finds them.
class VMALabelTable {
 public:
  // Appends `label` at `address` unless a label of that name exists already; true when it was
  // appended.
  bool Define(const std::string& label, std::int32_t address);

  // The entry named exactly `label`, or null.
  const VMALink* Find(const std::string& label) const;

  const std::vector<VMALink>& Links() const { return links_; }
  void Clear();

 private:
  std::vector<VMALink> links_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace quillon
