#include "ProgramLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "FileName.h"
#include "WideText.h"

namespace quillon {

#ifdef _WIN32
// Windows locks are byte ranges that also bar other handles from reading them, so the lock
// stands far past any program's end, where nobody reads.
namespace {
constexpr DWORD kLockOffsetLow = 0xFFFFFFFF;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
}  // namespace

ProgramLock::ProgramLock(const std::filesystem::path& program) : program_(program) {
  HANDLE handle = ::CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  handle_ = handle;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    state_ = State::NotAFile;
    kind_ = Kind::Device;
    return;
  }
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    state_ = State::Held;
  } else {
    state_ = ::GetLastError() == ERROR_LOCK_VIOLATION ? State::Busy : State::Held;
  }
}

ProgramLock::~ProgramLock() {
  if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));  // lets go of the lock
}
#else

ProgramLock::ProgramLock(const std::filesystem::path& program) : program_(program) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one forever.
  descriptor_ = ::open(program.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat found {};
  // A socket cannot be opened at all: it is looked at by its name.
  const bool looked = descriptor_ >= 0 ? ::fstat(descriptor_, &found) == 0 : ::stat(program.c_str(), &found) == 0;
  if (!looked || S_ISDIR(found.st_mode)) return;
  if (!S_ISREG(found.st_mode)) {
    state_ = State::NotAFile;
    kind_ = S_ISFIFO(found.st_mode) ? Kind::Fifo : S_ISSOCK(found.st_mode) ? Kind::Socket : Kind::Device;
    return;
  }
  if (descriptor_ < 0) return;  // a regular file that cannot be read: the first stage says why
  // A file system without locks cannot keep two loads apart; the load goes on as it would have
  // without one, still guarded by its files appearing whole and its code being checked.
  state_ = ::flock(descriptor_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? State::Busy : State::Held;
}

ProgramLock::~ProgramLock() {
  if (descriptor_ >= 0) ::close(descriptor_);  // lets go of the lock
}
#endif

std::wstring ProgramLock::RefusalText() const {
  const std::wstring name = PathText(program_);
  if (state_ == State::Busy) {
    return Format(L"Файл %ls уже загружается: дождитесь окончания той загрузки и повторите.", name.c_str());
  }
  if (state_ == State::NotAFile) {
    const wchar_t* what = kind_ == Kind::Fifo ? L"канал" : kind_ == Kind::Socket ? L"сокет" : L"устройство";
    if (IsListingName(program_)) {
      return Format(L"%ls - это %ls, а не mls-файл: загрузить можно только обычный файл.", name.c_str(), what);
    }
    return Format(L"%ls - это %ls, а не dvp-файл: загрузить можно только обычный файл.", name.c_str(), what);
  }
  return {};
}

}  // namespace quillon
