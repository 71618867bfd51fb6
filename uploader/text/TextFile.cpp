#include "TextFile.h"

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Cp1251.h"

namespace quillon {
namespace {

TextFile::StreamMaker streamMaker = nullptr;

#ifdef _WIN32
// Windows offers no open that refuses a link at the final name together with a look at the
// opened file through this runtime's streams, so the checks go right before the open.
std::FILE* CreateStream(const std::filesystem::path& name, const std::filesystem::path& spared) {
  std::error_code error;
  const std::filesystem::file_status link = std::filesystem::symlink_status(name, error);
  if (std::filesystem::is_symlink(link)) return nullptr;
  if (std::filesystem::exists(link) && !std::filesystem::is_regular_file(link)) return nullptr;
  if (!spared.empty() && std::filesystem::exists(link) && std::filesystem::equivalent(name, spared, error)) {
    return nullptr;
  }
  return _wfopen(name.c_str(), L"w+b");
}
#else
// The file is opened without being emptied and looked at first: what is refused keeps its
// content. O_NOFOLLOW makes a symbolic link at the name fail the open, a dangling one too, so
// nothing is created through it; O_NONBLOCK keeps a FIFO at the name from holding the open.
std::FILE* CreateStream(const std::filesystem::path& name, const std::filesystem::path& spared) {
  const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  struct stat opened {};
  bool refused = ::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode);
  struct stat kept {};
  if (!refused && !spared.empty() && ::stat(spared.c_str(), &kept) == 0) {
    refused = kept.st_dev == opened.st_dev && kept.st_ino == opened.st_ino;
  }
  const int flags = refused ? -1 : ::fcntl(descriptor, F_GETFL);
  if (refused || flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ::ftruncate(descriptor, 0) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = streamMaker != nullptr ? streamMaker(descriptor, name) : ::fdopen(descriptor, "w+b");
  if (file == nullptr) ::close(descriptor);
  return file;
}
#endif

}  // namespace

std::unique_ptr<TextFile> TextFile::Open(const std::filesystem::path& name, Mode mode,
                                         const std::filesystem::path& spared) {
#ifdef _WIN32
  std::FILE* file = mode == Mode::Create ? CreateStream(name, spared) : _wfopen(name.c_str(), L"rb");
#else
  std::FILE* file = mode == Mode::Create ? CreateStream(name, spared) : std::fopen(name.c_str(), "rb");
#endif
  if (file == nullptr) return nullptr;
  return std::unique_ptr<TextFile>(new TextFile(file, name));
}

void TextFile::SetStreamMakerForTesting(StreamMaker maker) { streamMaker = maker; }

TextFile::TextFile(std::FILE* file, std::filesystem::path name)
    : file_(file), name_(std::move(name)) {}

TextFile::~TextFile() { std::fclose(file_); }

void TextFile::NoteFailedWrite() {
  if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

bool TextFile::Write(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (wchar_t c : text) {
    if (c == L'\n') bytes.push_back('\r');
    bytes.push_back(EncodeCp1251(c));
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
  NoteFailedWrite();
  return false;
}

bool TextFile::ReadLine(std::wstring& piece) {
  piece.clear();
  while (piece.size() < kMaxPiece) {
    int c = std::fgetc(file_);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::fgetc(file_);
      if (next == '\n') {
        piece.push_back(L'\n');
        break;
      }
      if (next != EOF) std::ungetc(next, file_);
      piece.push_back(L'\r');
      continue;
    }
    piece.push_back(DecodeCp1251(static_cast<unsigned char>(c)));
    if (c == '\n') break;
  }
  return !piece.empty();
}

void TextFile::Rewind() {
  if (std::fflush(file_) != 0) NoteFailedWrite();
  std::rewind(file_);
}

void TextFile::SeekToEnd() {
  if (std::fflush(file_) != 0) NoteFailedWrite();
  std::fseek(file_, 0, SEEK_END);
}

bool TextFile::Flush() {
  if (std::fflush(file_) != 0) NoteFailedWrite();
  return writeError_ == 0;
}

}  // namespace quillon
