#pragma once
// Files for tests: a temporary folder per test, whole-file reads, DVP program files.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace quillon::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& name);
void WriteBytes(const std::filesystem::path& name, const std::string& bytes);

// Text as the load writes it: UTF-8 source text to Windows-1251 with CR LF.
std::string Cp1251CrLf(const std::string& utf8);

// Fixes the time stamps that files carry: SOURCE_DATE_EPOCH=`epoch` and TZ=UTC. The default
// instant stamps "14:05 13.12.24".
void FixTimeStamps(const char* epoch = "1734098700");
inline constexpr const char* kFixedStamp = "14:05 13.12.24";

// A DVP program file: a 256-byte header (filled with `headerFill`) and the words, least
// significant byte first.
void WriteDvp(const std::filesystem::path& name, const std::vector<std::uint16_t>& words,
              char headerFill = 0);

}  // namespace quillon::test
