#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ByteWords.h"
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

// A name beside `name` that nobody can foresee, so that nobody can plant anything there first;
// the exclusive create refuses whatever stands there all the same, a link too. The leading dot
// keeps it out of the way in a listing of the folder for the moment it lives.
std::filesystem::path TemporaryNameBeside(const std::filesystem::path& name) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
  std::filesystem::path temporary = name;
  temporary.replace_filename(std::filesystem::path(".") += name.filename() += suffix);
  return temporary;
}

// How many unforeseeable names are tried before creating is given up: each one taken already
// is a collision of 64 random bits, or somebody guessing them.
constexpr int kTemporaryNameTries = 8;

#ifdef _WIN32
// The temporary file is shared for deletion, so that it can be renamed while it is open.
std::FILE* CreateWholeStream(const std::filesystem::path& name, const std::filesystem::path& spared,
                             std::filesystem::path& temporary) {
  std::error_code error;
  const std::filesystem::file_status link = std::filesystem::symlink_status(name, error);
  if (std::filesystem::exists(link) && !std::filesystem::is_symlink(link)) {
    if (!std::filesystem::is_regular_file(link)) return nullptr;
    if (!spared.empty() && std::filesystem::equivalent(name, spared, error)) return nullptr;
  }
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    temporary = TemporaryNameBeside(name);
    HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      break;
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
      ::CloseHandle(handle);
    } else if (std::FILE* file = ::_fdopen(descriptor, "w+b")) {
      return file;
    } else {
      ::_close(descriptor);
    }
    std::filesystem::remove(temporary, error);
    break;
  }
  temporary.clear();
  return nullptr;
}

bool ReplaceWith(const std::filesystem::path& temporary, const std::filesystem::path& name) {
  return ::MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
// What stands at `name` is looked at and left alone: it is replaced only when the file is
// published. A symbolic link there is replaced, never written through.
std::FILE* CreateWholeStream(const std::filesystem::path& name, const std::filesystem::path& spared,
                             std::filesystem::path& temporary) {
  struct stat existing {};
  if (::lstat(name.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
    if (!S_ISREG(existing.st_mode)) return nullptr;
    struct stat kept {};
    if (!spared.empty() && ::stat(spared.c_str(), &kept) == 0 && kept.st_dev == existing.st_dev &&
        kept.st_ino == existing.st_ino) {
      return nullptr;
    }
  }
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    temporary = TemporaryNameBeside(name);
    const int descriptor =
        ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    std::FILE* file = streamMaker != nullptr ? streamMaker(descriptor, name) : ::fdopen(descriptor, "w+b");
    if (file != nullptr) return file;
    ::close(descriptor);
    ::unlink(temporary.c_str());
    break;
  }
  temporary.clear();
  return nullptr;
}

bool ReplaceWith(const std::filesystem::path& temporary, const std::filesystem::path& name) {
  return ::rename(temporary.c_str(), name.c_str()) == 0;
}
#endif

}  // namespace

std::unique_ptr<TextFile> TextFile::Open(const std::filesystem::path& name, Mode mode,
                                         const std::filesystem::path& spared) {
  std::filesystem::path temporary;
  std::FILE* file = nullptr;
  switch (mode) {
    case Mode::Create:
      file = CreateStream(name, spared);
      break;
    case Mode::CreateWhole:
      file = CreateWholeStream(name, spared, temporary);
      break;
    case Mode::Read:
#ifdef _WIN32
      file = _wfopen(name.c_str(), L"rb");
#else
      file = std::fopen(name.c_str(), "rb");
#endif
      break;
  }
  if (file == nullptr) return nullptr;
  std::unique_ptr<TextFile> opened(new TextFile(file, name));
  opened->temporary_ = std::move(temporary);
  return opened;
}

bool TextFile::Publish() {
  if (temporary_.empty()) return true;
  if (!Flush()) return false;
  if (!ReplaceWith(temporary_, name_)) {
#ifdef _WIN32
    writeError_ = EIO;
#else
    writeError_ = errno != 0 ? errno : EIO;
#endif
    return false;
  }
  temporary_.clear();
  return true;
}

void TextFile::SetStreamMakerForTesting(StreamMaker maker) { streamMaker = maker; }

std::unique_ptr<TextFile> TextFile::FromBytes(std::string bytes, std::filesystem::path name) {
  std::unique_ptr<TextFile> text(new TextFile(nullptr, std::move(name)));
  text->memory_ = std::move(bytes);
  text->ahead_ = text->memory_;
  return text;
}

TextFile::TextFile(std::FILE* file, std::filesystem::path name)
    : file_(file), name_(std::move(name)) {
  // The file is read and written in blocks of its own; a buffer of the stream's as well would
  // split a block into a write of most of it and one of the rest.
  if (file_ != nullptr) std::setvbuf(file_, nullptr, _IONBF, 0);
}

TextFile::~TextFile() {
  WriteOut();
  if (file_ != nullptr) std::fclose(file_);
  // Never published: what it holds is no whole file.
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void TextFile::NoteFailedWrite() {
  if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

bool TextFile::WriteOut() {
  writtenOut_ += pendingSize_;
  if (pendingSize_ != 0 && (file_ == nullptr || std::fwrite(pending_.data(), 1, pendingSize_, file_) != pendingSize_)) {
    if (file_ == nullptr) errno = EBADF;  // text in memory is only read
    NoteFailedWrite();
  }
  pendingSize_ = 0;
  return writeError_ == 0;
}

// Moves the file back to the first byte not consumed, as if nothing had been read ahead; the C
// library wants a seek between reading and writing anyway.
void TextFile::GiveBackReadAhead() {
  const auto unread = static_cast<long>(ahead_.size() - aheadAt_);
  if (file_ != nullptr) std::fseek(file_, -unread, SEEK_CUR);
  // Writing follows: the block read ahead is let go, so that a file holds one block at a time.
  std::string().swap(ahead_);
  aheadAt_ = 0;
}

bool TextFile::Fill() {
  if (file_ == nullptr) return false;  // text in memory lies in the block whole
  WriteOut();
  // Reading follows: the block written from is let go, so that a file holds one block at a time.
  if (!pending_.empty()) std::vector<char>().swap(pending_);
  ahead_.resize(kBlock);
  const std::size_t got = std::fread(ahead_.data(), 1, kBlock, file_);
  ahead_.resize(got);
  aheadAt_ = 0;
  // A file read to its end lets go of its block: a load keeps its files open to the end.
  if (got == 0) std::string().swap(ahead_);
  return got > 0;
}

char* TextFile::Reserve(std::size_t bytes) {
  if (!ahead_.empty()) GiveBackReadAhead();
  if (pending_.size() - pendingSize_ < bytes) {
    WriteOut();
    const std::size_t block = std::clamp(writtenOut_ / 4, kFirstWriteBlock, kWriteBlock);
    if (pending_.size() < std::max(bytes, block)) pending_.resize(std::max(bytes, block));
  }
  return pending_.data() + pendingSize_;
}

bool TextFile::Write(std::wstring_view text) {
  // A character takes one byte, a line end two: the text goes in pieces that surely fit.
  while (!text.empty()) {
    const std::wstring_view piece = text.substr(0, std::min(text.size(), kBlock / 4));
    text.remove_prefix(piece.size());
    char* out = Reserve(2 * piece.size());
    for (wchar_t c : piece) {
      if (c == L'\n') *out++ = '\r';
      *out++ = c < 0x80 ? static_cast<char>(c) : EncodeCp1251(c);
    }
    pendingSize_ = static_cast<std::size_t>(out - pending_.data());
  }
  return writeError_ == 0;
}

namespace {

using namespace byte_words;

constexpr char kUnassigned = '\x98';

}  // namespace

bool TextFile::Write(std::string_view text) {
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, std::min(text.size(), kBlock / 4));
    text.remove_prefix(piece.size());
    char* out = Reserve(2 * piece.size());
    const char* in = piece.data();
    const char* const end = in + piece.size();
    // Eight bytes at a time up to the next line end or unassigned byte; the room reserved holds
    // eight more bytes wherever eight are left to read.
    while (end - in >= 8) {
      const std::uint64_t word = Load8(in);
      std::memcpy(out, &word, 8);
      const std::uint64_t mask = BytesEqual(word, '\n') | BytesEqual(word, static_cast<unsigned char>(kUnassigned));
      if (mask == 0) {
        in += 8;
        out += 8;
        continue;
      }
      const int at = FirstMarked(mask);
      in += at;
      out += at;
      if (*in++ == '\n') {
        *out++ = '\r';
        *out++ = '\n';
      } else {
        *out++ = '?';
      }
    }
    while (in != end) {
      const char c = *in++;
      if (c == '\n') *out++ = '\r';
      *out++ = c == kUnassigned ? '?' : c;
    }
    pendingSize_ = static_cast<std::size_t>(out - pending_.data());
  }
  return writeError_ == 0;
}

namespace {

// The line scanner: the first CR or LF from `from` on, or `stop`. Eight bytes at a time while
// eight are left, then one at a time: nearly every byte a load reads goes through here.
const char* FindLineEnd(const char* from, const char* stop) {
  const char* end = from;
  while (stop - end >= 8) {
    const std::uint64_t word = Load8(end);
    const std::uint64_t mask = BytesEqual(word, '\n') | BytesEqual(word, '\r');
    if (mask != 0) return end + FirstMarked(mask);
    end += 8;
  }
  while (end != stop && *end != '\n' && *end != '\r') ++end;
  return end;
}

}  // namespace

bool TextFile::ReadLine(std::string_view& piece, std::string& room) {
  // The common case: the whole line, LF and all, lies in the block and holds no CR but the one
  // right before its LF. It is handed out where it lies, its line end as one LF.
  if (aheadAt_ < ahead_.size()) {
    char* const from = ahead_.data() + aheadAt_;
    const char* const stop = from + std::min(ahead_.size() - aheadAt_, kMaxPiece + 1);
    const char* const end = FindLineEnd(from, stop);
    const auto text = static_cast<std::size_t>(end - from);
    if (end != stop && text < kMaxPiece) {
      if (*end == '\n') {
        aheadAt_ += text + 1;
        piece = std::string_view(from, text + 1);
        return true;
      }
      if (end + 1 != stop && end[1] == '\n') {
        // The CR of the line end is overwritten by its LF: the block is read past it anyway.
        from[text] = '\n';
        aheadAt_ += text + 2;
        piece = std::string_view(from, text + 1);
        return true;
      }
    }
  }
  return ReadPieceSlowly(piece, room);
}

bool TextFile::ReadLine(std::string& piece) {
  std::string_view view;
  if (!ReadLine(view, piece)) {
    piece.clear();
    return false;
  }
  if (view.data() != piece.data()) piece.assign(view);
  return true;
}

bool TextFile::ReadPieceSlowly(std::string_view& piece, std::string& room) {
  room.clear();
  while (room.size() < kMaxPiece) {
    if (aheadAt_ == ahead_.size() && !Fill()) break;
    const char c = ahead_[aheadAt_++];
    if (c == '\r') {
      // A CR belongs to the line end only right before a LF; the byte after it may lie in the
      // next block.
      if (aheadAt_ == ahead_.size() && !Fill()) {
        room.push_back('\r');
        break;
      }
      if (ahead_[aheadAt_] == '\n') {
        ++aheadAt_;
        room.push_back('\n');
        break;
      }
      room.push_back('\r');
      continue;
    }
    room.push_back(c);
    if (c == '\n') break;
  }
  piece = room;
  return !room.empty();
}

bool TextFile::ReadLine(std::wstring& piece) {
  std::string bytes;
  const bool read = ReadLine(bytes);
  piece = DecodeCp1251(bytes);
  return read;
}

// The size of what the stream holds, not of whatever stands under the name: a file created whole
// lies elsewhere until it is published.
std::uintmax_t TextFile::Size() const {
  if (file_ == nullptr) return memory_.size();
#ifdef _WIN32
  struct _stat64 status {};
  return ::_fstat64(::_fileno(file_), &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
#else
  struct stat status {};
  return ::fstat(::fileno(file_), &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
#endif
}

void TextFile::Rewind() {
  aheadAt_ = 0;
  if (file_ == nullptr) {
    ahead_ = memory_;  // reading may have written line ends over the block
    return;
  }
  WriteOut();
  ahead_.clear();
  if (std::fflush(file_) != 0) NoteFailedWrite();
  std::rewind(file_);
}

void TextFile::SeekTo(std::uintmax_t offset) {
  if (file_ == nullptr) {
    ahead_ = memory_;
    aheadAt_ = static_cast<std::size_t>(std::min<std::uintmax_t>(offset, memory_.size()));
    return;
  }
  WriteOut();
  ahead_.clear();
  aheadAt_ = 0;
  if (std::fflush(file_) != 0) NoteFailedWrite();
#ifdef _WIN32
  ::_fseeki64(file_, static_cast<long long>(offset), SEEK_SET);
#else
  ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
#endif
}

std::uintmax_t TextFile::Position() const {
  if (file_ == nullptr) return aheadAt_;
#ifdef _WIN32
  const long long at = ::_ftelli64(file_);
#else
  const off_t at = ::ftello(file_);
#endif
  if (at < 0) return 0;
  // Bytes are either held back to be written or read ahead, never both (Reserve, Fill).
  return static_cast<std::uintmax_t>(at) + pendingSize_ - (ahead_.size() - aheadAt_);
}

void TextFile::SeekToEnd() {
  aheadAt_ = ahead_.size();
  if (file_ == nullptr) return;
  WriteOut();
  ahead_.clear();
  aheadAt_ = 0;
  if (std::fflush(file_) != 0) NoteFailedWrite();
  std::fseek(file_, 0, SEEK_END);
}

bool TextFile::Flush() {
  WriteOut();
  if (file_ != nullptr && std::fflush(file_) != 0) NoteFailedWrite();
  return writeError_ == 0;
}

}  // namespace quillon
