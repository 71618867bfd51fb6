/*
 * Makes TextFile's streams run out of room: the constructor stores the suffix and capacity in
 * file-wide variables and installs MakeStream, which gives files whose names end in the suffix a
 * glibc cookie stream that caps writes by file offset, and gives every other file a plain stream.
 * The destructor removes the maker. Only one FullDisk should live at a time, since a second
 * overwrites the shared values.
 */
#include "FullDisk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "TextFile.h"

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace quillon::test {
namespace {

std::string fullSuffix;
std::uint64_t fullCapacity = 0;

#if defined(__GLIBC__)

// The stream's own functions over the created file's descriptor; only a write past the capacity
// behaves otherwise than the file itself.
struct Disk {
  int descriptor;
  std::uint64_t capacity;
};

ssize_t ReadDisk(void* cookie, char* buffer, std::size_t size) {
  return ::read(static_cast<Disk*>(cookie)->descriptor, buffer, size);
}

ssize_t WriteDisk(void* cookie, const char* buffer, std::size_t size) {
  const Disk& disk = *static_cast<Disk*>(cookie);
  const off_t at = ::lseek(disk.descriptor, 0, SEEK_CUR);
  // Returning 0 makes the stream report a write error.
  if (at < 0) return 0;
  // The cap is measured by file offset. For example, with capacity 100, offset 90 and 30 bytes
  // asked, 10 are written, errno is ENOSPC, and 10 is returned.
  const std::uint64_t room = static_cast<std::uint64_t>(at) >= disk.capacity ? 0 : disk.capacity - at;
  const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
  const ssize_t written = taken > 0 ? ::write(disk.descriptor, buffer, taken) : 0;
  if (written < 0) return 0;
  if (static_cast<std::size_t>(written) < size) errno = ENOSPC;
  return written;  // fewer bytes than asked: the stream reports a write error
}

int SeekDisk(void* cookie, off64_t* offset, int whence) {
  const off_t at = ::lseek(static_cast<Disk*>(cookie)->descriptor, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int CloseDisk(void* cookie) {
  Disk* disk = static_cast<Disk*>(cookie);
  const int result = ::close(disk->descriptor);
  // The cookie is allocated in MakeStream and freed here, when the stream is closed.
  delete disk;
  return result;
}

std::FILE* MakeStream(int descriptor, const std::filesystem::path& name) {
  if (!name.native().ends_with(fullSuffix)) return ::fdopen(descriptor, "w+b");
  return ::fopencookie(new Disk{descriptor, fullCapacity}, "w+",
                       cookie_io_functions_t{ReadDisk, WriteDisk, SeekDisk, CloseDisk});
}

#endif

}  // namespace

FullDisk::FullDisk(std::string suffix, std::uint64_t capacity) {
  fullSuffix = std::move(suffix);
  fullCapacity = capacity;
#if defined(__GLIBC__)
  TextFile::SetStreamMakerForTesting(MakeStream);
#endif
}

FullDisk::~FullDisk() { TextFile::SetStreamMakerForTesting(nullptr); }

bool FullDisk::Supported() {
#if defined(__GLIBC__)
  return true;
#else
  return false;
#endif
}

}  // namespace quillon::test
