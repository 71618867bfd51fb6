#pragma once
// Why a file or a device could not be opened or written, in the system's own words, for the
// texts that the user reads. The error numbers are the platform's: errno on POSIX systems, a
// Win32 error code (GetLastError) on Windows. No text ends with a full stop: the caller's
// sentence ends it.
#include <filesystem>
#include <span>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace quillon {

// The system's text for an error number.
std::wstring SystemErrorText(int error);

// The system's text for a device that refused to open, and, when the refusal is one of
// permission that the user can mend, how: on POSIX systems, by joining the group that owns the
// device. The hint comes first, as the text may be cut short by a caller's small buffer.
std::wstring OpenFailureReason(const std::filesystem::path& device, int error);

#ifndef _WIN32
// OpenFailureReason for a device with the status `device` (null when it could not be read),
// opened by a process of the groups `groups`. A group is named only when it could let the user
// in: it may read and write the device, it is not root's, and the process is not in it yet (a
// user added to the group since logging in is not, until the next login).
std::wstring OpenFailureReason(int error, const struct stat* device, std::span<const gid_t> groups);
#endif

}  // namespace quillon
