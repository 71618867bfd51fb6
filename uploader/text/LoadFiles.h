#pragma once
// The text files of one load. Stages open files through it and borrow them; the load owns
// them and closes each exactly once, when the load ends (or earlier through Close).
#include <filesystem>
#include <memory>
#include <vector>

#include "TextFile.h"

namespace quillon {

class LoadFiles {
 public:
  LoadFiles() = default;
  LoadFiles(const LoadFiles&) = delete;
  LoadFiles& operator=(const LoadFiles&) = delete;

  // Opens `name` emptied for writing and reading back ("w+"); null when it cannot be created.
  TextFile* Create(const std::filesystem::path& name);
  // Opens an existing file for reading ("r"); null when it cannot be opened.
  TextFile* OpenForReading(const std::filesystem::path& name);

  // Closes one file before the end of the load. Null and files of other loads are ignored.
  void Close(TextFile* file);
  // Closes every file still open.
  void CloseAll();

 private:
  TextFile* Keep(std::unique_ptr<TextFile> file);

  std::vector<std::unique_ptr<TextFile>> open_;
};

}  // namespace quillon
