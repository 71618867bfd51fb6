#include "TextFile.h"

#include "Cp1251.h"

namespace quillon {

std::unique_ptr<TextFile> TextFile::Open(const std::filesystem::path& name, Mode mode) {
#ifdef _WIN32
  std::FILE* file = _wfopen(name.c_str(), mode == Mode::Create ? L"w+b" : L"rb");
#else
  std::FILE* file = std::fopen(name.c_str(), mode == Mode::Create ? "w+b" : "rb");
#endif
  if (file == nullptr) return nullptr;
  return std::unique_ptr<TextFile>(new TextFile(file, name));
}

TextFile::TextFile(std::FILE* file, std::filesystem::path name)
    : file_(file), name_(std::move(name)) {}

TextFile::~TextFile() { std::fclose(file_); }

bool TextFile::Write(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size() + 8);
  for (wchar_t c : text) {
    if (c == L'\n') bytes.push_back('\r');
    bytes.push_back(EncodeCp1251(c));
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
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
  std::fflush(file_);
  std::rewind(file_);
}

void TextFile::SeekToEnd() {
  std::fflush(file_);
  std::fseek(file_, 0, SEEK_END);
}

bool TextFile::Flush() { return std::fflush(file_) == 0; }

}  // namespace quillon
