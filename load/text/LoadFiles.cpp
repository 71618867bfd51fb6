/*
 * Keeps every file a load opens in one owning list: each opener passes TextFile::Open's result
 * through Keep, which stores it and hands back a borrowed pointer, and Close or CloseAll destroy
 * the entries. A failed flush or publish is reported by writing a Russian message, built from the
 * file's error number, into the log.
 */
#include "LoadFiles.h"

#include <algorithm>
#include <cerrno>

#include "WideText.h"

namespace quillon {

TextFile* LoadFiles::Keep(std::unique_ptr<TextFile> file) {
  // A failed open is not stored, so the list holds only open files and the caller gets null.
  if (!file) return nullptr;
  open_.push_back(std::move(file));
  return open_.back().get();
}

TextFile* LoadFiles::Create(const std::filesystem::path& name, const std::filesystem::path& dropped) {
  return Keep(TextFile::Open(name, TextFile::Mode::Create, dropped));
}

TextFile* LoadFiles::CreateWhole(const std::filesystem::path& name, const std::filesystem::path& dropped) {
  return Keep(TextFile::Open(name, TextFile::Mode::CreateWhole, dropped));
}

TextFile* LoadFiles::OpenForReading(const std::filesystem::path& name) {
  return Keep(TextFile::Open(name, TextFile::Mode::Read));
}

void LoadFiles::Close(TextFile* file) {
  auto it = std::find_if(open_.begin(), open_.end(), [file](const auto& f) { return f.get() == file; });
  if (it != open_.end()) open_.erase(it);
}

void LoadFiles::CloseAll() { open_.clear(); }

int LoadFiles::WriteError() const {
  for (const auto& file : open_) {
    // Files are checked in the order they were opened, so the earliest failing one is reported.
    if (file->WriteError() != 0) return file->WriteError();
  }
  return 0;
}

std::wstring WriteFailureText(int error) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return L"на диске нет места, освободите его и загрузите проект снова.";
    case EFBIG:
      return L"файл больше, чем позволяет система.";
    default:
      return L"ошибка записи на диск.";
  }
}

namespace {

void LogWriteFailure(const TextFile* file, TextFile* log) {
  // A null log is skipped, and so is the log when it is the file that failed.
  if (log == nullptr || log == file) return;
  log->Write(Format(L"Не удается записать файл %ls: %ls\n", PathText(file->Name()).c_str(),
                    WriteFailureText(file->WriteError()).c_str()));
  log->Flush();
}

}  // namespace

bool CheckWritten(TextFile* file, TextFile* log) {
  if (file == nullptr || file->Flush()) return true;
  LogWriteFailure(file, log);
  return false;
}

bool PublishWhole(TextFile* file, TextFile* log) {
  if (file == nullptr) return true;
  if (file->Publish()) return true;
  LogWriteFailure(file, log);
  return false;
}

}  // namespace quillon
