/*
 * Gives tests a private temporary folder, whole-file byte reads and writes, a conversion of
 * two-byte UTF-8 text to Windows-1251 with CR LF line ends, fixed time stamps through the
 * environment, and DVP program files. WriteDvp goes through WriteBytes, and both byte helpers
 * throw on failure instead of returning a flag.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace quillon::test {

TempFolder::TempFolder() {
  // The process id keeps apart test processes running at once, and the counter keeps apart the
  // folders of one process, e.g. quillon-test-812-0 and then quillon-test-812-1; a folder left by
  // an earlier process with the same id is removed first.
  static std::atomic<int> counter{0};
#ifdef _WIN32
  const long process = static_cast<long>(_getpid());
#else
  const long process = static_cast<long>(::getpid());
#endif
  path_ = std::filesystem::temp_directory_path() /
          ("quillon-test-" + std::to_string(process) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadBytes(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
  // The stream is checked after the write, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + name.string());
}

std::string Cp1251CrLf(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '\n') {
      out += "\r\n";
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // A two-byte sequence: D0 90 gives (0x10 << 6) | 0x10 = 0x410, written as 0xC0. Longer
      // sequences, and a lead byte that ends the text, throw below.
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
      if (code >= 0x410 && code <= 0x44F) {
        out.push_back(static_cast<char>(0xC0 + (code - 0x410)));
      } else if (code == 0x401) {
        out.push_back(static_cast<char>(0xA8));
      } else if (code == 0x451) {
        out.push_back(static_cast<char>(0xB8));
      } else {
        throw std::invalid_argument("character outside the test conversion");
      }
    } else {
      throw std::invalid_argument("character outside the test conversion");
    }
  }
  return out;
}

void FixTimeStamps(const char* epoch) {
#ifdef _WIN32
  _putenv_s("SOURCE_DATE_EPOCH", epoch);
  _putenv_s("TZ", "UTC");
  // Resetting the time zone makes later time conversions read the new TZ.
  _tzset();
#else
  ::setenv("SOURCE_DATE_EPOCH", epoch, 1);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
#endif
}

void WriteDvp(const std::filesystem::path& name, const std::vector<std::uint16_t>& words, char headerFill) {
  std::string bytes(256, headerFill);
  for (std::uint16_t word : words) {
    // The words are written low byte first, so 0x1234 becomes 0x34 then 0x12.
    bytes.push_back(static_cast<char>(word & 0xFF));
    bytes.push_back(static_cast<char>(word >> 8));
  }
  WriteBytes(name, bytes);
}

}  // namespace quillon::test
