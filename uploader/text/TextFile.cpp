#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

TextFile::~TextFile() {
  WriteOut();
  std::fclose(file_);
}

void TextFile::NoteFailedWrite() {
  if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

bool TextFile::WriteOut() {
  if (pendingSize_ != 0 && std::fwrite(pending_.get(), 1, pendingSize_, file_) != pendingSize_) NoteFailedWrite();
  pendingSize_ = 0;
  return writeError_ == 0;
}

// Moves the file back to the first byte not consumed, as if nothing had been read ahead; the C
// library wants a seek between reading and writing anyway.
void TextFile::GiveBackReadAhead() {
  const auto unread = static_cast<long>(ahead_.size() - aheadAt_);
  std::fseek(file_, -unread, SEEK_CUR);
  ahead_.clear();
  aheadAt_ = 0;
}

bool TextFile::Fill() {
  WriteOut();
  ahead_.resize(kBlock);
  const std::size_t got = std::fread(ahead_.data(), 1, kBlock, file_);
  ahead_.resize(got);
  aheadAt_ = 0;
  return got > 0;
}

bool TextFile::Write(std::wstring_view text) {
  if (!ahead_.empty()) GiveBackReadAhead();
  if (!pending_) pending_ = std::make_unique<char[]>(kBlock);
  // A character takes one byte, a line end two: the text goes in pieces that surely fit.
  while (!text.empty()) {
    if (kBlock - pendingSize_ < 2 * std::min(text.size(), kBlock / 4)) WriteOut();
    const std::wstring_view piece = text.substr(0, std::min(text.size(), kBlock / 4));
    text.remove_prefix(piece.size());
    char* out = pending_.get() + pendingSize_;
    for (wchar_t c : piece) {
      if (c == L'\n') *out++ = '\r';
      *out++ = c < 0x80 ? static_cast<char>(c) : EncodeCp1251(c);
    }
    pendingSize_ = static_cast<std::size_t>(out - pending_.get());
  }
  return writeError_ == 0;
}

bool TextFile::ReadLine(std::wstring& piece) {
  piece.clear();
  // The common case first: the whole line, LF and all, lies in the block and holds no CR but
  // the one before its LF.
  if (aheadAt_ < ahead_.size()) {
    const char* const from = ahead_.data() + aheadAt_;
    const std::size_t limit = std::min(ahead_.size() - aheadAt_, kMaxPiece + 1);
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', limit));
    if (lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(lf - from);
      const bool crlf = length > 0 && from[length - 1] == '\r';
      const std::size_t text = crlf ? length - 1 : length;
      if (text < kMaxPiece && std::memchr(from, '\r', text) == nullptr) {
        piece.resize(text + 1);
        for (std::size_t i = 0; i < text; ++i) {
          const auto c = static_cast<unsigned char>(from[i]);
          piece[i] = c < 0x80 ? static_cast<wchar_t>(c) : DecodeCp1251(c);
        }
        piece[text] = L'\n';
        aheadAt_ += length + 1;
        return true;
      }
    }
  }
  while (piece.size() < kMaxPiece) {
    if (aheadAt_ == ahead_.size() && !Fill()) break;
    const auto c = static_cast<unsigned char>(ahead_[aheadAt_++]);
    if (c == '\r') {
      // A CR belongs to the line end only right before a LF; the byte after it may lie in the
      // next block.
      if (aheadAt_ == ahead_.size() && !Fill()) {
        piece.push_back(L'\r');
        break;
      }
      if (ahead_[aheadAt_] == '\n') {
        ++aheadAt_;
        piece.push_back(L'\n');
        break;
      }
      piece.push_back(L'\r');
      continue;
    }
    piece.push_back(c < 0x80 ? static_cast<wchar_t>(c) : DecodeCp1251(c));
    if (c == '\n') break;
  }
  return !piece.empty();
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
