/*
 * Labels live in a vector in definition order, and a hash map from each name to its vector
 * position finds them.
 */
#include "VMALink.h"

namespace quillon {

bool VMALabelTable::Define(const std::string& label, std::int32_t address) {
  if (index_.find(label) != index_.end()) return false;
  // The position is taken before the push, so it is the new entry's index.
  index_.emplace(label, links_.size());
  links_.push_back(VMALink{label, address});
  return true;
}

const VMALink* VMALabelTable::Find(const std::string& label) const {
  const auto it = index_.find(label);
  return it == index_.end() ? nullptr : &links_[it->second];
}

void VMALabelTable::Clear() {
  links_.clear();
  index_.clear();
}

}  // namespace quillon
