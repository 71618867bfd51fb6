/*
 * Owns each file a load opens in one list and lends out raw pointers; removing an entry destroys
 * its file, and CheckWritten reports a failed flush to the log with a reason chosen by errno.
 */
#include "LoadFiles.h"

#include <algorithm>
#include <cerrno>

#include "WideText.h"

namespace quillon {

TextFile* LoadFiles::Keep(std::unique_ptr<TextFile> file) {
  // A failed open is not kept, so the list holds only open files.
  if (!file) return nullptr;
  open_.push_back(std::move(file));
  return open_.back().get();
}

TextFile* LoadFiles::Create(const std::filesystem::path& name, const std::filesystem::path& dropped) {
  return Keep(TextFile::Open(name, TextFile::Mode::Create, dropped));
}

TextFile* LoadFiles::OpenForReading(const std::filesystem::path& name) {
  return Keep(TextFile::Open(name, TextFile::Mode::Read));
}

void LoadFiles::Close(TextFile* file) {
  // A pointer not in the list, or null, changes nothing.
  auto it = std::find_if(open_.begin(), open_.end(), [file](const auto& f) { return f.get() == file; });
  if (it != open_.end()) open_.erase(it);
}

void LoadFiles::CloseAll() { open_.clear(); }

namespace {

const wchar_t* WriteErrorReason(int error) {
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

}  // namespace

bool CheckWritten(TextFile* file, TextFile* log) {
  if (file == nullptr || file->Flush()) return true;
  // A failing log is not written to itself; the false result alone reports it.
  if (log != nullptr && log != file) {
    log->Write(Format(L"Не удается записать файл %ls: %ls\n", PathText(file->Name()).c_str(),
                      WriteErrorReason(file->WriteError())));
    log->Flush();
  }
  return false;
}

}  // namespace quillon
