#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#ifndef _WIN32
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
    : file_(file), name_(std::move(name)) {
  // The file is read and written in blocks of its own; a buffer of the stream's as well would
  // split a block into a write of most of it and one of the rest.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

TextFile::~TextFile() {
  WriteOut();
  std::fclose(file_);
}

void TextFile::NoteFailedWrite() {
  if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

bool TextFile::WriteOut() {
  if (pendingSize_ != 0 && std::fwrite(pending_.data(), 1, pendingSize_, file_) != pendingSize_) NoteFailedWrite();
  pendingSize_ = 0;
  return writeError_ == 0;
}

// Moves the file back to the first byte not consumed, as if nothing had been read ahead; the C
// library wants a seek between reading and writing anyway.
void TextFile::GiveBackReadAhead() {
  const auto unread = static_cast<long>(ahead_.size() - aheadAt_);
  std::fseek(file_, -unread, SEEK_CUR);
  // Writing follows: the block read ahead is let go, so that a file holds one block at a time.
  std::string().swap(ahead_);
  aheadAt_ = 0;
}

bool TextFile::Fill() {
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
    if (pending_.size() < std::max(bytes, kBlock)) pending_.resize(std::max(bytes, kBlock));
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

std::uintmax_t TextFile::Size() const {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name_, error);
  return error ? 0 : size;
}

void TextFile::Rewind() {
  WriteOut();
  ahead_.clear();
  aheadAt_ = 0;
  if (std::fflush(file_) != 0) NoteFailedWrite();
  std::rewind(file_);
}

void TextFile::SeekToEnd() {
  WriteOut();
  ahead_.clear();
  aheadAt_ = 0;
  if (std::fflush(file_) != 0) NoteFailedWrite();
  std::fseek(file_, 0, SEEK_END);
}

bool TextFile::Flush() {
  WriteOut();
  if (std::fflush(file_) != 0) NoteFailedWrite();
  return writeError_ == 0;
}

}  // namespace quillon
