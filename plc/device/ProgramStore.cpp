#include "ProgramStore.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include "Environment.h"
#include "OpenFailure.h"
#include "SettingsNames.h"
#include "WideText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quillon {

namespace {

constexpr const char* kFileName = "emulator-program.bin";

// Names of files written aside are drawn again when something already has one; a run of
// collisions this long among 64 random bits means that someone plants files at our names.
constexpr int kNameDraws = 16;

// An environment variable as a path; empty when it is unset or empty.
std::filesystem::path Environment(const char* name) { return EnvironmentPath(name).value_or(std::filesystem::path()); }

std::FILE* OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  std::FILE* file = nullptr;
  if (_wfopen_s(&file, path.c_str(), L"rb") != 0) return nullptr;
  return file;
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// What a save needs of the platform. Every failure leaves its error number (errno, or a Win32
// error code) for the text.
#ifdef _WIN32

int LastError() { return static_cast<int>(GetLastError()); }
unsigned long ProcessId() { return GetCurrentProcessId(); }

bool NameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Only a process that does not exist is gone: one that cannot be opened (another user's) lives.
bool ProcessGone(unsigned long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

class AsideFile {
 public:
  AsideFile() = default;
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;
  ~AsideFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  // CREATE_NEW fails on any name that exists, a link's included, and never follows one.
  bool Create(const std::filesystem::path& path) {
    handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE || Failed();
  }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  bool Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!WriteFile(handle_, bytes.data(), size, &written, nullptr) || written == 0) return Failed();
      bytes = bytes.subspan(written);
    }
    return true;
  }

  // Pushes the bytes to the disk and closes the file.
  bool Finish() {
    const bool flushed = FlushFileBuffers(handle_) != FALSE || Failed();
    const bool closed = CloseHandle(handle_) != FALSE || Failed();
    handle_ = INVALID_HANDLE_VALUE;
    return flushed && closed;
  }

  int Error() const { return error_; }

 private:
  bool Failed() {
    error_ = LastError();
    return false;
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  int error_ = 0;
};

// The rename is written through, so the folder needs no push of its own.
bool Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void SyncFolder(const std::filesystem::path&) {}

#else

int LastError() { return errno; }
unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

bool NameTaken(int error) { return error == EEXIST; }

// A process of another user answers EPERM: it lives.
bool ProcessGone(unsigned long id) {
  if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

class AsideFile {
 public:
  AsideFile() = default;
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;
  ~AsideFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  // O_EXCL fails on any name that exists, a dangling link's included; O_NOFOLLOW says the same
  // for a link once more. The file is the user's alone, as the store's folder is.
  bool Create(const std::filesystem::path& path) {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return descriptor_ >= 0 || Failed();
  }
  bool IsOpen() const { return descriptor_ >= 0; }

  bool Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return written < 0 ? Failed() : Failed(EIO);
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
  }

  // Pushes the bytes to the disk and closes the file.
  bool Finish() {
    const bool synced = ::fsync(descriptor_) == 0 || Failed();
    const bool closed = ::close(descriptor_) == 0 || Failed();
    descriptor_ = -1;
    return synced && closed;
  }

  int Error() const { return error_; }

 private:
  bool Failed(int error = errno) {
    error_ = error;
    return false;
  }

  int descriptor_ = -1;
  int error_ = 0;
};

bool Replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The rename reaches the disk with the folder. A file system that cannot push a folder still
// has the new program in place, so a failure here fails nothing.
void SyncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

#endif

// 64 bits that no one else can tell in advance.
std::uint64_t RandomPart() {
  try {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (const std::exception&) {
    // Without a source of randomness the name is only unlikely; the file is still created only
    // where nothing has its name.
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
           0x9E3779B97F4A7C15ull;
  }
}

std::filesystem::path AsideName(const std::filesystem::path& store, std::uint64_t random) {
  char tail[64];
  std::snprintf(tail, sizeof tail, ".%lu.%016llx.tmp", ProcessId(), static_cast<unsigned long long>(random));
  std::filesystem::path aside = store;
  aside += tail;
  return aside;
}

// The process that wrote a file aside, from what its name has after the store's name:
// ".<process id>.<random>.tmp", or ".tmp-<process id>-<count>" as earlier versions named it.
// Nothing when the name is not one of these.
std::optional<unsigned long> Writer(std::string_view tail) {
  const auto digits = [](std::string_view text, bool hexadecimal) {
    if (text.empty()) return false;
    for (const char c : text) {
      const bool digit = c >= '0' && c <= '9';
      const bool letter = hexadecimal && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
      if (!digit && !letter) return false;
    }
    return true;
  };
  std::string_view id;
  if (tail.starts_with(".tmp-")) {
    const std::string_view rest = tail.substr(5);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !digits(rest.substr(dash + 1), false)) return std::nullopt;
    id = rest.substr(0, dash);
  } else if (tail.size() > 5 && tail.starts_with('.') && tail.ends_with(".tmp")) {
    const std::string_view middle = tail.substr(1, tail.size() - 5);
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !digits(middle.substr(dot + 1), true)) return std::nullopt;
    id = middle.substr(0, dot);
  } else {
    return std::nullopt;
  }
  unsigned long value = 0;
  if (!digits(id, false) || std::from_chars(id.data(), id.data() + id.size(), value).ec != std::errc()) {
    return std::nullopt;
  }
  return value;
}

// Removes the files written aside for `store` by processes that are gone: nobody will rename
// them any more. A link is removed as a link, never followed.
void RemoveForsaken(const std::filesystem::path& store) {
  const std::filesystem::path folder = store.has_parent_path() ? store.parent_path() : std::filesystem::path(".");
  const std::filesystem::path::string_type name = store.filename().native();
  std::error_code code;
  for (std::filesystem::directory_iterator entry(folder, code), end; !code && entry != end; entry.increment(code)) {
    const std::filesystem::path::string_type found = entry->path().filename().native();
    if (found.size() <= name.size() || found.compare(0, name.size(), name) != 0) continue;
    std::string tail;
    for (std::size_t i = name.size(); i < found.size(); ++i) {
      const auto c = static_cast<std::uint32_t>(found[i]);
      if (c == 0 || c > 0x7F) break;
      tail.push_back(static_cast<char>(found[i]));
    }
    if (tail.size() != found.size() - name.size()) continue;
    const std::optional<unsigned long> writer = Writer(tail);
    if (!writer || *writer == ProcessId() || !ProcessGone(*writer)) continue;
    std::error_code ignored;
    std::filesystem::remove(entry->path(), ignored);
  }
}

std::wstring ReadFailure(const std::filesystem::path& path) {
  return Format(L"Не удается прочитать программу эмулятора из файла %ls.", PathText(path).c_str());
}

// The system's reason comes before the path, which may be long enough to be cut off.
std::wstring WriteFailure(const std::filesystem::path& path, int error) {
  return Format(L"Не удается сохранить программу эмулятора (%ls) в файл %ls.", SystemErrorText(error).c_str(),
                PathText(path).c_str());
}

}  // namespace

ProgramStore::ProgramStore(std::filesystem::path path, NameSource names)
    : path_(std::move(path)), names_(names ? std::move(names) : NameSource(RandomPart)) {}

std::filesystem::path ProgramStore::DefaultPath() {
  std::filesystem::path chosen = Environment("QUILLON_EMULATOR_STATE");
  if (!chosen.empty()) return chosen;
#ifdef _WIN32
  const std::filesystem::path local = Environment("LOCALAPPDATA");
  if (local.is_absolute()) return local / kOrganisation / kFileName;
#else
  const std::filesystem::path state = Environment("XDG_STATE_HOME");
  if (state.is_absolute()) return state / kOrganisation / kFileName;
  const std::filesystem::path home = Environment("HOME");
  if (!home.empty()) return home / ".local" / "state" / kOrganisation / kFileName;
#endif
  return {};
}

bool ProgramStore::Load(std::vector<std::uint8_t>& program, std::wstring& error) const {
  program.clear();
  if (path_.empty()) return true;
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path_, code);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (code || status.type() != std::filesystem::file_type::regular) {
    error = ReadFailure(path_);
    return false;
  }
  // Read to the end of what was opened, not to a size taken from the name: a save of another
  // process may put a program of another length there in between.
  std::FILE* file = OpenForReading(path_);
  if (file == nullptr) {
    error = ReadFailure(path_);
    return false;
  }
  program.resize(static_cast<std::size_t>(kMaxSize) + 1);
  const std::size_t read = std::fread(program.data(), 1, program.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    program.clear();
    error = ReadFailure(path_);
    return false;
  }
  if (read > kMaxSize) {
    program.clear();
    error = Format(L"Файл %ls не похож на программу эмулятора: в нем больше %u байт.", PathText(path_).c_str(),
                   static_cast<unsigned>(kMaxSize));
    return false;
  }
  program.resize(read);
  return true;
}

bool ProgramStore::Save(std::span<const std::uint8_t> program, std::wstring& error) const {
  if (path_.empty()) {
    error = L"Не удается определить, где хранить программу эмулятора: не заданы "
            L"QUILLON_EMULATOR_STATE, XDG_STATE_HOME и HOME.";
    return false;
  }
  std::error_code code;
  const std::filesystem::path folder = path_.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, code);
  RemoveForsaken(path_);

  AsideFile file;
  std::filesystem::path aside;
  for (int draw = 0; draw < kNameDraws && !file.IsOpen(); ++draw) {
    aside = AsideName(path_, names_());
    if (!file.Create(aside) && !NameTaken(file.Error())) break;
  }
  if (!file.IsOpen()) {
    error = WriteFailure(path_, file.Error());
    return false;
  }
  int failure = 0;
  if (!file.Write(program) || !file.Finish()) {
    failure = file.Error();
  } else if (!Replace(aside, path_)) {
    failure = LastError();
  }
  if (failure != 0) {
    std::filesystem::remove(aside, code);
    error = WriteFailure(path_, failure);
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace quillon
