/*
 * Keeps the emulator's program image in one file. DefaultPath picks that file from environment
 * variables, Load reads the whole file, and Save replaces it. Load treats an empty path or a
 * missing file as an empty program, and it rejects anything that is not a regular file or that
 * exceeds kMaxSize. Save writes the bytes to a uniquely named file beside the target, forces them
 * to disk and then renames that file over the target. When any step fails, Save removes the side
 * file and leaves the target alone.
 */
#include "ProgramStore.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "Environment.h"
#include "SettingsNames.h"
#include "WideText.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace quillon {

namespace {

// The leaf name joined under the organisation folder by DefaultPath.
constexpr const char* kFileName = "emulator-program.bin";

// An environment variable as a path; empty when it is unset or empty.
std::filesystem::path Environment(const char* name) { return EnvironmentPath(name).value_or(std::filesystem::path()); }

// Opens in binary mode and returns null on failure on both platforms; Windows takes the wide
// native path through _wfopen_s.
std::FILE* OpenFile(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  std::FILE* file = nullptr;
  if (_wfopen_s(&file, path.c_str(), write ? L"wb" : L"rb") != 0) return nullptr;
  return file;
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// Pushes the written bytes of an open file to the disk.
bool SyncFile(std::FILE* file) {
  // fflush moves the stdio buffer into the system first; without it, fsync or _commit would miss
  // bytes still held in the FILE buffer.
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return ::fsync(fileno(file)) == 0;
#endif
}

// Goes into the side file's name so that processes sharing one store never write the same side
// file.
long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

std::wstring ReadFailure(const std::filesystem::path& path) {
  return Format(L"Не удается прочитать программу эмулятора из файла %ls.", PathText(path).c_str());
}

std::wstring WriteFailure(const std::filesystem::path& path) {
  return Format(L"Не удается сохранить программу эмулятора в файл %ls.", PathText(path).c_str());
}

}  // namespace

// The explicit variable wins even when relative; the state folders count only when absolute.
// Example: with XDG_STATE_HOME=state and HOME=/home/u, the result is
// /home/u/.local/state/<organisation>/emulator-program.bin.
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
  // No place for a store counts as nothing stored, so this succeeds with an empty program.
  if (path_.empty()) return true;
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(path_, code);
  // Tested before `code`, because a missing file also sets the error code.
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (code || status.type() != std::filesystem::file_type::regular) {
    error = ReadFailure(path_);
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path_, code);
  if (code) {
    error = ReadFailure(path_);
    return false;
  }
  // The size is checked before reading, so a 65536-byte file fails without any bytes being read.
  if (size > kMaxSize) {
    error = Format(L"Файл %ls не похож на программу эмулятора: в нем больше %u байт.", PathText(path_).c_str(),
                   static_cast<unsigned>(kMaxSize));
    return false;
  }
  std::FILE* file = OpenFile(path_, false);
  if (file == nullptr) {
    error = ReadFailure(path_);
    return false;
  }
  program.resize(static_cast<std::size_t>(size));
  // An empty file skips fread; 0 read equals size 0, so it loads as an empty program.
  const std::size_t read = program.empty() ? 0 : std::fread(program.data(), 1, program.size(), file);
  // A short read also fails, for example when the file shrank after file_size.
  const bool failed = read != program.size() || std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    // Cleared so that the caller never receives a partial image.
    program.clear();
    error = ReadFailure(path_);
    return false;
  }
  return true;
}

bool ProgramStore::Save(std::span<const std::uint8_t> program, std::wstring& error) const {
  // Unlike Load, having no path is a failure here.
  if (path_.empty()) {
    error = L"Не удается определить, где хранить программу эмулятора: не заданы "
            L"QUILLON_EMULATOR_STATE, XDG_STATE_HOME и HOME.";
    return false;
  }
  std::error_code code;
  const std::filesystem::path folder = path_.parent_path();
  // An error from creating the folder is not checked here; it surfaces when the side file cannot
  // be opened.
  if (!folder.empty()) std::filesystem::create_directories(folder, code);

  // A name of its own for every write, so that two writers never share the file written aside.
  static std::atomic<unsigned long> writes{0};
  std::filesystem::path aside = path_;
  // The atomic counter also separates threads of one process. Example: path /s/p.bin, process 412,
  // third write gives /s/p.bin.tmp-412-3.
  aside += ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(++writes);

  std::FILE* file = OpenFile(aside, true);
  if (file == nullptr) {
    error = WriteFailure(path_);
    return false;
  }
  bool written = program.empty() || std::fwrite(program.data(), 1, program.size(), file) == program.size();
  // Each call stands left of `&&`, so sync and close still run after a failed write.
  written = SyncFile(file) && written;
  written = std::fclose(file) == 0 && written;
  if (written) {
    std::filesystem::rename(aside, path_, code);
    written = !code;
  }
  if (!written) {
    // The side file is removed on every failure; an error from this removal is not reported.
    std::filesystem::remove(aside, code);
    error = WriteFailure(path_);
    return false;
  }
  return true;
}

}  // namespace quillon
