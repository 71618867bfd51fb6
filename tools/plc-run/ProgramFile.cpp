/*
 * Checks and reads the program file that plc-run is given. IsLoadSource tells a load source by its
 * extension, and CheckProgramFile tests that the path names a regular file that opens.
 * ReadCodeText reads the whole file through ReadWholeFile and checks each line with LineMistake:
 * one to three hexadecimal bytes, separated by spaces. Only after that does it hand the same bytes
 * to TextFile and ReadCodeImage, so the image is built from exactly the bytes that were checked.
 */
#include "ProgramFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ConsoleArguments.h"
#include "FileName.h"
#include "TextFile.h"
#include "Translation.h"
#include "VmcCodeFile.h"

namespace quillon::tools {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsHexByte(std::string_view piece) {
  // The 0x or 0X prefix is dropped only when something follows it. So "0x" alone stays two
  // characters and fails the digit test, "0x8C" becomes "8C", and "0x123" is three digits and is
  // refused.
  if (piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) piece.remove_prefix(2);
  if (piece.empty() || piece.size() > 2) return false;
  for (char c : piece) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

// Shows a piece of a file that may be binary without sending control bytes to the terminal.
std::string Shown(std::string_view piece) {
  std::string shown;
  // At most 16 characters are shown, with each byte outside 0x20-0x7E shown as '?'. A 20-byte
  // piece shows as its first 16 characters, then "...".
  for (char c : piece.substr(0, 16)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte >= 0x20 && byte < 0x7F ? c : '?';
  }
  return piece.size() > 16 ? shown + "..." : shown;
}

// Why a line is no line of code text; empty when it is one.
std::string LineMistake(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > TextFile::kMaxPiece) return Tr("it is longer than a line of code can be");
  std::size_t pieces = 0;
  // Pieces are split at spaces only, and runs of spaces are skipped. A tab stays inside a piece,
  // so "0x8C\t0x01" is one piece and fails IsHexByte.
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view piece = line.substr(at, end - at);
    if (!IsHexByte(piece)) return Fill(Tr("'%1' is not a byte in hexadecimal such as 0x8C"), {Shown(piece)});
    ++pieces;
    at = end;
  }
  // A blank line, or one of spaces only, has no pieces and is refused. A blank line anywhere
  // before the end fails the whole file.
  if (pieces == 0) return Tr("it is empty, where every line holds an instruction");
  if (pieces > 3) return Fill(Tr("it holds %1 bytes, where an instruction has 1 to 3"), {std::to_string(pieces)});
  return {};
}

// Far more than the code memory of any controller can hold, and still little to read at once.
constexpr std::uintmax_t kMaxCodeFileBytes = 64u << 20;

// The file's bytes, taken in one open: what is checked is what is loaded, whatever happens to
// the file meanwhile (a load rewriting it, an editor saving it).
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string& reason) {
  bytes.clear();
#ifdef _WIN32
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    reason = PathForConsole(file) + ": " + std::strerror(errno);
    return false;
  }
  char block[1 << 16];
  // After the last short block, read reports failure, but gcount still holds the bytes it got, so
  // they are appended.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
    // Reading stops as soon as the limit is passed, without going on to the end of the file; the
    // size check after the loop turns that into the too-large reason.
    if (bytes.size() > kMaxCodeFileBytes) break;
  }
  if (in.bad()) {
    reason = Fill(Tr("cannot read %1"), {PathForConsole(file)});
    return false;
  }
#else
  // O_NONBLOCK: a FIFO put in the file's place must not hold the run.
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    reason = PathForConsole(file) + ": " + std::strerror(errno);
    return false;
  }
  struct stat opened {};
  // The type is checked on the opened descriptor. A FIFO or device, opened without blocking, is
  // refused here before any read.
  if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(descriptor);
    reason = Fill(Tr("%1 is not a regular file"), {PathForConsole(file)});
    return false;
  }
  char block[1 << 16];
  for (;;) {
    const ssize_t got = ::read(descriptor, block, sizeof block);
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = PathForConsole(file) + ": " + std::strerror(errno);
      ::close(descriptor);
      return false;
    }
    if (got == 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
    if (bytes.size() > kMaxCodeFileBytes) break;
  }
  ::close(descriptor);
#endif
  if (bytes.size() > kMaxCodeFileBytes) {
    reason = Fill(Tr("%1 is too large to be a VMC code file"), {PathForConsole(file)});
    return false;
  }
  return true;
}

}  // namespace

bool IsLoadSource(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // Only ASCII letters are lowered, so .DVP and .Dvp count as .dvp; listings are left to
  // IsListingName.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".dvp" || IsListingName(file);
}

bool CheckProgramFile(const std::filesystem::path& file, std::string& reason) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error) {
    reason = PathForConsole(file) + ": " + error.message();
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    reason = Fill(Tr("%1 is a folder, not a file"), {PathForConsole(file)});
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    reason = Fill(Tr("%1 is not a regular file"), {PathForConsole(file)});
    return false;
  }
  // The open is only a test that the file can be read; the stream closes on return.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    reason = PathForConsole(file) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ReadCodeText(const std::filesystem::path& file, std::vector<std::uint8_t>& image, std::string& reason) {
  image.clear();
  std::string bytes;
  if (!ReadWholeFile(file, bytes, reason)) return false;
  int number = 0;
  // Lines are split at '\n'. A final newline ends the last line without starting an empty one, so
  // "0x8C\n" is one line.
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++number;
    if (const std::string mistake = LineMistake(line); !mistake.empty()) {
      reason = Fill(Tr("%1 is not a VMC code file: line %2: %3"),
                    {PathForConsole(file), std::to_string(number), mistake});
      return false;
    }
  }
  // Only an empty file reaches here with no lines.
  if (number == 0) {
    reason = Fill(Tr("%1 holds no instruction"), {PathForConsole(file)});
    return false;
  }
  // The checked bytes are moved into the TextFile; bytes is not used after this.
  const auto text = TextFile::FromBytes(std::move(bytes), file);
  if (!ReadCodeImage(text.get(), image)) {
    // image is cleared again, so a failed read never leaves part of an image behind.
    image.clear();
    reason = Fill(Tr("cannot read the code file %1"), {PathForConsole(file)});
    return false;
  }
  return true;
}

}  // namespace quillon::tools
