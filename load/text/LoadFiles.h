#pragma once
// The text files of one load. Stages open files through it and borrow them; the load owns
// them and closes each exactly once, when the load ends (or earlier through Close).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TextFile.h"

namespace quillon {

class LoadFiles {
 public:
  LoadFiles() = default;
  LoadFiles(const LoadFiles&) = delete;
  LoadFiles& operator=(const LoadFiles&) = delete;

  // Opens `name` emptied for writing and reading back ("w+"); null when it cannot be created,
  // and when it is a symbolic link or the file `dropped` under another name (TextFile::Open).
  TextFile* Create(const std::filesystem::path& name, const std::filesystem::path& dropped = {});
  // The same for a file that others may read while the load runs (a listing, a source, a code
  // file): written under a temporary name until PublishWhole puts it in place whole. A symbolic
  // link at `name` is replaced then, never written through (TextFile::Mode::CreateWhole).
  TextFile* CreateWhole(const std::filesystem::path& name, const std::filesystem::path& dropped = {});
  // Opens an existing file for reading ("r"); null when it cannot be opened.
  TextFile* OpenForReading(const std::filesystem::path& name);

  // Closes one file before the end of the load. Null and files of other loads are ignored.
  void Close(TextFile* file);
  // Closes every file still open.
  void CloseAll();

  // The system's error number of the first failed write among the open files, 0 when none failed.
  int WriteError() const;

 private:
  TextFile* Keep(std::unique_ptr<TextFile> file);

  std::vector<std::unique_ptr<TextFile>> open_;
};

// Flushes `file` and tells whether everything written to it has reached the disk. When not, a
// line naming it and the reason goes into `log` (flushed at once), unless the log is the file
// that failed: a load must never go on with a file cut short. Null has nothing written.
bool CheckWritten(TextFile* file, TextFile* log);

// CheckWritten, then puts a file created whole in place under its name (TextFile::Publish).
// When it cannot, the line naming it and the reason goes into `log` and the file that stood
// under the name stays as it was.
bool PublishWhole(TextFile* file, TextFile* log);

// Why writing failed, for the user, from the system's error number: what to do about a full disk.
std::wstring WriteFailureText(int error);

}  // namespace quillon
