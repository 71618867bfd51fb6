#include "LoadFiles.h"

#include <algorithm>

namespace quillon {

TextFile* LoadFiles::Keep(std::unique_ptr<TextFile> file) {
  if (!file) return nullptr;
  open_.push_back(std::move(file));
  return open_.back().get();
}

TextFile* LoadFiles::Create(const std::filesystem::path& name) {
  return Keep(TextFile::Open(name, TextFile::Mode::Create));
}

TextFile* LoadFiles::OpenForReading(const std::filesystem::path& name) {
  return Keep(TextFile::Open(name, TextFile::Mode::Read));
}

void LoadFiles::Close(TextFile* file) {
  auto it = std::find_if(open_.begin(), open_.end(), [file](const auto& f) { return f.get() == file; });
  if (it != open_.end()) open_.erase(it);
}

void LoadFiles::CloseAll() { open_.clear(); }

}  // namespace quillon
