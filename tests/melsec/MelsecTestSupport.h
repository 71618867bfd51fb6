#pragma once
// Helpers of the MELSEC translator tests: scratch folders, files in the encoding of a load, and
// a whole load of the translator over a listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Cp1251.h"
#include "DataFile.h"
#include "LoadFiles.h"
#include "MelsecTranslator.h"
#include "TestFiles.h"
#include "WideText.h"

namespace quillon::test {

inline std::filesystem::path DataFile(const char* name) {
  return std::filesystem::path(QUILLON_MELSEC_TEST_DATA) / name;
}

inline std::filesystem::path ShippedMap() { return std::filesystem::path(QUILLON_SHIPPED_MAP); }

// Fixes the time stamp written into the VMAsm header: 22:13 14.11.23.
inline void FixTime() { FixTimeStamps("1700000000"); }

// A text file of a load as wide text with "\n" line ends. Every line end of the file must be
// CR LF; a bare LF or CR is reported as a failure.
inline std::wstring ReadLoadText(const std::filesystem::path& name) {
  const std::string bytes = ReadBytes(name);
  std::string lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back('\n');
      ++i;
    } else if (bytes[i] == '\r' || bytes[i] == '\n') {
      ADD_FAILURE() << "line end that is not CR LF at byte " << i << " of " << name;
      lines.push_back(bytes[i]);
    } else {
      lines.push_back(bytes[i]);
    }
  }
  return DecodeCp1251(lines);
}

// A fixture file (UTF-8, "\n" line ends) as wide text.
inline std::wstring ReadFixture(const char* name) { return FromUtf8(ReadBytes(DataFile(name))); }

// Shows wide text, or text in the files' code page, readably in failure messages.
inline std::string Show(const std::wstring& text) { return ToUtf8(text); }
inline std::string Show(const std::string& bytes) { return ToUtf8(DecodeCp1251(bytes)); }

// Runs the current directory somewhere else for the life of the object.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// What the earlier stage left in the log before the translator's section.
inline const std::wstring kEarlierLog = L"0000:\tLD\tX0\n___________________________\nОшибок - 0\n\n";

// The outcome of one load of the MELSEC stage.
struct Translation {
  bool read = false;
  bool translated = false;
  std::wstring source;  // the whole .vma file
  std::wstring log;     // the log after the earlier stage's lines
  std::wstring body;    // the .vma file after its three header lines
  TokenList tokens;
};

// Runs the MELSEC stage of one load over `listing` as the DVP stage hands it over: the listing
// and the log written in the load's encoding, the log already holding an earlier stage's lines
// and left positioned at its start, so that the translator has to append behind them.
inline Translation Translate(const TempFolder& folder, const std::wstring& listing,
                             const std::filesystem::path& map = ShippedMap()) {
  FixTime();
  Translation result;
  const std::filesystem::path dropped = folder / "P.dvp";
  const std::filesystem::path listingName = folder / "P.melsec";
  {
    LoadFiles files;
    TextFile* log = files.Create(folder / "P.log");
    TextFile* melsec = files.Create(listingName);
    EXPECT_TRUE(log != nullptr && melsec != nullptr);
    if (log == nullptr || melsec == nullptr) return result;
    log->Write(kEarlierLog);
    log->Rewind();
    melsec->Write(listing);
    MelsecTranslator translator(files, map);
    EXPECT_TRUE(translator.CreateOutput(listingName, dropped));
    EXPECT_EQ(translator.OutputName(), folder / "P.vma");
    translator.TakeInput(melsec, log);
    result.read = translator.ReadListing();
    result.tokens = translator.Tokens();
    if (result.read) result.translated = translator.Translate();
  }
  // The source appears under its name only once the translation has written it whole.
  result.source = std::filesystem::exists(folder / "P.vma") ? ReadLoadText(folder / "P.vma") : std::wstring();
  const std::wstring log = ReadLoadText(folder / "P.log");
  EXPECT_EQ(log.substr(0, kEarlierLog.size()), kEarlierLog) << "the earlier stage's lines were overwritten";
  if (log.size() >= kEarlierLog.size()) result.log = log.substr(kEarlierLog.size());
  std::size_t bodyStart = 0;
  for (int line = 0; line < 3 && bodyStart != std::wstring::npos; ++line) {
    bodyStart = result.source.find(L'\n', bodyStart);
    if (bodyStart != std::wstring::npos) ++bodyStart;
  }
  if (bodyStart != std::wstring::npos) result.body = result.source.substr(bodyStart);
  return result;
}

// The header every VMAsm source begins with, for the fixed time.
inline const std::wstring kHeader = L"; VMAsm код сгенерирован Kestrane\n; Время: 22:13 14.11.23 \n\n";

}  // namespace quillon::test
