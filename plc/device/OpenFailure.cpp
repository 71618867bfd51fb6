/*
 * Turns platform error numbers into wide texts without a trailing full stop. Windows takes the
 * text from FormatMessageW and POSIX from strerror_r. On POSIX, for a permission refusal, the
 * device's status and the process's groups decide whether a hint naming the device's owner group
 * comes first.
 */
#include "OpenFailure.h"

#include <string>
#include <vector>

#include "WideText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#endif

namespace quillon {

#ifdef _WIN32

std::wstring SystemErrorText(int error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                      nullptr);
  // The system allocates the text buffer, and LocalFree releases it whether or not any text came
  // back.
  std::wstring result = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // The system's sentences end with a full stop and a line break.
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' ' ||
                             result.back() == L'.')) {
    result.pop_back();
  }
  // A code with no system text still reports its number.
  if (result.empty()) result = Format(L"ошибка %d", error);
  return result;
}

// A Windows port has no owner group to join: a refusal there is a port held by another program.
std::wstring OpenFailureReason(const std::filesystem::path&, int error) { return SystemErrorText(error); }

#else

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the XSI one fills the buffer.
// (strerror itself may share one buffer between threads.)
[[maybe_unused]] const char* ErrorTextOf(const char* text, const char*) { return text; }
// Overload resolution picks the matching form from strerror_r's return type; the other overload
// goes unused.
[[maybe_unused]] const char* ErrorTextOf(int, const char* buffer) { return buffer; }

}  // namespace

std::wstring SystemErrorText(int error) {
  char buffer[256] = {};
  std::wstring wide = FromUtf8(ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer));
  if (wide.empty()) wide = Format(L"ошибка %d", error);
  return wide;
}

std::wstring OpenFailureReason(int error, const struct stat* device, std::span<const gid_t> groups) {
  const std::wstring system = SystemErrorText(error);
  // Only a permission error with a readable device status can get a hint.
  if ((error != EACCES && error != EPERM) || device == nullptr) return system;
  const bool groupMayUse = (device->st_mode & S_IRGRP) != 0 && (device->st_mode & S_IWGRP) != 0;
  const gid_t owner = device->st_gid;
  // No hint is given when the group lacks read or write, is group 0, or already contains the
  // process.
  if (!groupMayUse || owner == 0 || std::find(groups.begin(), groups.end(), owner) != groups.end()) return system;

  std::wstring name;
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  // On ERANGE the buffer grows from 4096 to 16384, 65536, 262144 and 1048576, then stops growing.
  while (getgrgid_r(owner, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 4);
  }
  // A group without a name is shown by its number.
  name = found != nullptr && found->gr_name != nullptr ? FromUtf8(found->gr_name)
                                                      : std::to_wstring(static_cast<unsigned long>(owner));
  return Format(L"пользователь должен входить в группу %ls, которой принадлежит устройство (%ls)", name.c_str(),
                system.c_str());
}

std::wstring OpenFailureReason(const std::filesystem::path& device, int error) {
  struct stat status {};
  const bool known = ::stat(device.c_str(), &status) == 0;
  // getgroups(0) gives the count, plus one spare slot; the effective group is appended because the
  // list may leave it out.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
  const int count = ::getgroups(static_cast<int>(groups.size() - 1), groups.data());
  // A failed call leaves only the effective group.
  groups.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
  groups.push_back(::getegid());
  return OpenFailureReason(error, known ? &status : nullptr, groups);
}

#endif

}  // namespace quillon
