// The failing stage's part of the log, read from where the load noted that it begins: the same
// part as the summaries of the whole log give, at every stage, in a load of a program or of a
// listing, and when the log was changed under the load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "LoadPipeline.h"
#include "LogSection.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "TextFile.h"
#include "WideText.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class Reporter : public LoadReporter {
 public:
  void Progress(int finishedStages) override {
    if (finishedStages > 0) finished = finishedStages;
    if (onProgress) onProgress(finishedStages);
  }
  void Skipped(int finishedStages, const std::wstring&) override { Progress(finishedStages); }
  void Message(const std::wstring& shown, const std::wstring&, MessageKind) override { text = shown; }
  void Failure(const LoadFailure& failed) override {
    failure = failed;
    text = failed.text;
  }

  int finished = 0;
  std::wstring text;
  LoadFailure failure;
  std::function<void(int)> onProgress;
};

// LD X0, OUT Y0 `pairs` times: 5000 pairs are more code than the emulator's 8 KB.
std::vector<std::uint16_t> Pairs(int pairs) {
  std::vector<std::uint16_t> words;
  for (int i = 0; i < pairs; ++i) words.insert(words.end(), {0x2400, 0xC500});
  words.push_back(0x000F);
  return words;
}

// The same as a MELSEC listing.
std::string PairsListing(int pairs) {
  std::string text;
  for (int i = 0; i < pairs; ++i) text += "LD X0\nOUT Y0\n";
  return text;
}

// What is done to the log, through its name, when a stage has finished.
enum class Change {
  None,
  Emptied,      // cut to nothing: the load writes on past a hole
  Overwritten,  // its first bytes overwritten, the summaries kept
  CutShort,     // cut inside the last summary written
};

struct PartCase {
  const char* name;
  std::vector<std::uint16_t> words;  // the program, when no listing is given
  std::string listing;               // a MELSEC listing loaded instead, when not empty
  const wchar_t* text;               // %ls: the dropped file
  int finishedStages;
  Change change = Change::None;
  int changedAt = 1;  // after this many finished stages
};

void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

class LogPartsLoadTest : public ::testing::TestWithParam<PartCase> {
 protected:
  void SetUp() override {
    test::FixTimeStamps();
    test::SetEnvironment("QUILLON_EMULATOR_STATE", state_ / "emulator.state");
  }
  void TearDown() override { test::SetEnvironment("QUILLON_EMULATOR_STATE", std::nullopt); }

  test::TempFolder folder_;
  test::TempFolder state_;
  Reporter reporter_;
};

void ChangeLog(const fs::path& log, Change change) {
  switch (change) {
    case Change::None:
      break;
    case Change::Emptied:
      fs::resize_file(log, 0);
      break;
    case Change::Overwritten: {
      std::fstream file(log, std::ios::in | std::ios::out | std::ios::binary);
      file.write("ЧУЖОЕ", 5);
      break;
    }
    case Change::CutShort:
      fs::resize_file(log, fs::file_size(log) - 5);
      break;
  }
}

TEST_P(LogPartsLoadTest, GivesThePartTheSummariesOfTheWholeLogGive) {
  const PartCase& c = GetParam();
  const fs::path dropped = folder_ / (!c.listing.empty() ? "P.melsec" : "P.dvp");
  if (!c.listing.empty()) {
    test::WriteBytes(dropped, c.listing);
  } else if (!c.words.empty()) {
    test::WriteDvp(dropped, c.words);
  }
  reporter_.onProgress = [&](int stages) {
    if (stages == c.changedAt) ChangeLog(folder_ / "P.log", c.change);
  };
  EXPECT_FALSE(RunLoad(dropped, ChooseTarget(true, -1), reporter_));
  EXPECT_EQ(reporter_.text, Format(c.text, PathText(dropped).c_str()));
  EXPECT_EQ(reporter_.finished, c.finishedStages);
  ASSERT_EQ(reporter_.failure.log, folder_ / "P.log");
  // The whole log read by the summaries, as a failed load used to find its part.
  const std::wstring bySummaries = ReadFailedStageSection(folder_ / "P.log", c.finishedStages);
  EXPECT_EQ(reporter_.failure.logSection, bySummaries) << ToUtf8(reporter_.failure.logSection);
  if (c.change == Change::None) {
    EXPECT_FALSE(reporter_.failure.logSection.empty()) << "every failing stage here writes a part";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, LogPartsLoadTest,
    ::testing::Values(
        PartCase{"NoProgram", {}, "", L"Возникли ошибки при чтении dvp-файл: файл %ls не существует.", 0},
        PartCase{"UnknownDvpInstruction", {0x2400, 0x8405, 0x000F}, "",
                 L"Возникли ошибки при трансляции dvp-файла", 0},
        // LD M600: no marker of the program is mapped that high
        PartCase{"UnmappedOperand", {0x2400, 0x2A58, 0xC500, 0x000F}, "",
                 L"Возникли ошибки при трансляции Melsec-кодов", 1},
        // MC N0, MC N1, MCR N0: the jump of the inner block has no label to go to
        PartCase{"UnresolvedLabel",
                 {0x000A, 0x0000, 0x0004, 0x2400, 0x000A, 0x0001, 0x0004, 0x2401, 0x000B, 0x0000, 0x0004, 0x000F},
                 "", L"Возникли ошибки при ассемблировании", 2},
        PartCase{"ProgramLargerThanTheTarget", Pairs(5000), "",
                 L"Возникли ошибки при программировании контроллера", 3},
        PartCase{"ListingWithUnknownInstruction", {}, "LD X0\nFOO Y0\n",
                 L"Возникли ошибки при трансляции Melsec-кодов", 1},
        PartCase{"ListingWithInvalidOperand", {}, "LD X0\nOUT Y0\nLD M600\n",
                 L"Возникли ошибки при трансляции Melsec-кодов", 1},
        PartCase{"ListingLargerThanTheTarget", {}, PairsListing(5000), L"Возникли ошибки при программировании контроллера",
                 3},
        PartCase{"EmptiedAfterTheFirstStage", {0x2400, 0x2A58, 0xC500, 0x000F}, "",
                 L"Возникли ошибки при трансляции Melsec-кодов", 1, Change::Emptied, 1},
        PartCase{"EmptiedBeforeProgramming", Pairs(5000), "",
                 L"Возникли ошибки при программировании контроллера", 3, Change::Emptied, 3},
        PartCase{"OverwrittenBeforeProgramming", Pairs(5000), "",
                 L"Возникли ошибки при программировании контроллера", 3, Change::Overwritten, 3},
        PartCase{"CutInsideTheAssemblersSummary", Pairs(5000), "",
                 L"Возникли ошибки при программировании контроллера", 3, Change::CutShort, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A stage's part of a log: its lines and its summary.
std::wstring Part(const std::wstring& lines, int errors) {
  return lines + L"___________________________\nОшибок - " + std::to_wstring(errors) + L"\tСтрок - 1\n\n";
}

// The parts are found where they were noted, not by counting summaries from the log's start: an
// earlier load's parts before this load's are never taken for this load's.
TEST(LogPartsTest, ReadsThePartWhereItWasNotedAfterEarlierLoadsParts) {
  test::TempFolder folder;
  const auto log = TextFile::Open(folder / "P.log", TextFile::Mode::Create);
  ASSERT_TRUE(log);
  log->Write(Part(L"0000:\tLD\tX0\n", 0) + Part(L"0000:\tНеверный операнд в команде ld\n", 1));

  const std::wstring longLine(600, L'ж');  // longer than a piece of a line read at once
  const std::vector<std::wstring> parts = {Part(L"0000:\tLD\tX1\n", 0), Part(L"0000:\t" + longLine + L"\n", 0),
                                           Part(L"0000:\t0000:\t0x80 0x01\n", 0)};
  const std::wstring failing = L"Контроллер остановлен.\n\n" + longLine + L"\nРазмер программы больше памяти";
  LogParts noted;
  std::wstring load;
  for (std::size_t stage = 0; stage < parts.size(); ++stage) {
    log->Write(parts[stage]);
    load += parts[stage];
    noted.StageFinished(*log, static_cast<int>(stage) + 1);
  }
  log->Write(failing);
  load += failing;

  for (int finished = 1; finished <= 3; ++finished) {
    // The rule of the summaries over this load's part of the log alone; a line end closes it.
    const std::wstring expected = FailedStageSection(load, finished) + L"\n";
    EXPECT_EQ(noted.ReadFailedSection(*log, finished), expected) << finished;
    EXPECT_NE(ReadFailedStageSection(*log, finished), expected) << "the whole log's summaries lead elsewhere";
  }
  // A stage whose end went unnoted is found by the summaries.
  LogParts late;
  late.StageFinished(*log, 3);
  EXPECT_EQ(late.ReadFailedSection(*log, 2), ReadFailedStageSection(*log, 2));
  EXPECT_EQ(late.ReadFailedSection(*log, 4), ReadFailedStageSection(*log, 4));
}

}  // namespace
}  // namespace quillon
