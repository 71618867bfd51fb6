#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>

#include "LoadConsole.h"
#include "LogSection.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

namespace quillon {
namespace {

const std::wstring kLog =
    L"0000:\tLD\tX0\n___________________________\nОшибок - 0\tСтрок - 1\n\n"
    L"0000:\t0000:\t\tpush\tx0\n___________________________\nОшибок - 0\tСтрок - 1\n\n"
    L"0000:\tНеверный операнд в команде jmp\n___________________________\nОшибок - 1\tБайт - 0\n\n";

TEST(FailedStageSectionTest, StartsAfterTheSummariesOfTheFinishedStages) {
  EXPECT_EQ(FailedStageSection(kLog, 0), kLog);
  EXPECT_EQ(FailedStageSection(kLog, 2),
            L"0000:\tНеверный операнд в команде jmp\n___________________________\nОшибок - 1\tБайт - 0\n\n");
  EXPECT_EQ(FailedStageSection(kLog, 3), L"");
  EXPECT_EQ(FailedStageSection(kLog, 4), L"");  // fewer summaries than stages: nothing to show
  EXPECT_EQ(FailedStageSection(L"", 1), L"");
}

// A log on disk as a load writes it, with a first stage that closes normally and a failing
// second stage of `lines` numbered lines, each `width` characters wide at least.
std::string WriteLog(const test::TempFolder& folder, int lines, std::size_t width = 0) {
  std::string text = "0000:\tLD\tX0\n___________________________\nОшибок - 0\tСтрок - 1\n\n";
  for (int i = 0; i < lines; ++i) {
    std::string line = "line " + std::to_string(i);
    line.resize(std::max(line.size(), width), 'x');
    text += line + "\n";
  }
  text += "___________________________\nОшибок - 1\tСтрок - " + std::to_string(lines) + "\n\n";
  test::WriteBytes(folder / "P.log", test::Cp1251CrLf(text));
  return text;
}

std::string Printed(const test::TempFolder& folder, int finishedStages, std::size_t maxLines) {
  std::ostringstream out;
  tools::PrintFailedStage(folder / "P.log", finishedStages, out, maxLines);
  return out.str();
}

TEST(PrintFailedStageTest, ShowsTheFailingStageUpToTheLimitThenWhatIsLeft) {
  test::TempFolder folder;
  WriteLog(folder, 45);
  const std::string printed = Printed(folder, 1, 40);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "line " + std::to_string(i) + "\n";
  // 5 more numbered lines, the summary's three.
  expected += "... ещё строк: 8; весь журнал: " + (folder / "P.log").string() + "\n";
  EXPECT_EQ(printed, expected);
}

TEST(PrintFailedStageTest, AShortSectionIsShownWhole) {
  test::TempFolder folder;
  WriteLog(folder, 2);
  EXPECT_EQ(Printed(folder, 1, 5), "line 0\nline 1\n___________________________\nОшибок - 1\tСтрок - 2\n\n");
  EXPECT_EQ(Printed(folder, 2, 5), "");
  EXPECT_EQ(Printed(folder, 0, 2), "0000:\tLD\tX0\n___________________________\n... ещё строк: 7; весь журнал: " +
                                        (folder / "P.log").string() + "\n");
}

TEST(PrintFailedStageTest, LongLinesStayWholeAndCountOnce) {
  // Longer than the pieces in which a text file is read.
  test::TempFolder folder;
  WriteLog(folder, 3, 600);
  const std::string printed = Printed(folder, 1, 2);
  const std::string first = "line 0" + std::string(594, 'x') + "\n";
  const std::string second = "line 1" + std::string(594, 'x') + "\n";
  EXPECT_EQ(printed, first + second + "... ещё строк: 4; весь журнал: " + (folder / "P.log").string() + "\n");
}

TEST(PrintFailedStageTest, NoLogNothingShown) {
  test::TempFolder folder;
  EXPECT_EQ(Printed(folder, 1, 40), "");
}

// An output whose every write runs out of memory.
class OutOfMemoryBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { throw std::bad_alloc(); }
  std::streamsize xsputn(const char*, std::streamsize) override { throw std::bad_alloc(); }
};

// A variable of the environment set for one test and put back after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::filesystem::path& value)
      : name_(name), old_(test::GetEnvironment(name)) {
    test::SetEnvironment(name, value);
  }
  ~ScopedVariable() {
    test::SetEnvironment(name_, old_ ? std::optional<std::filesystem::path>(*old_) : std::nullopt);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Memory runs out while the first finished stage is shown: the load ends as a failure with one
// line that says why, not with the end of the process, and nothing reaches the emulator.
TEST(LoadOnConsoleTest, AnErrorOutsideTheStagesIsAFailureMessage) {
  test::TempFolder folder;
  const ScopedVariable state("QUILLON_EMULATOR_STATE", folder / "emulator.state");
  const ScopedVariable runtime("XDG_RUNTIME_DIR", folder.Path());
  const ScopedVariable stateHome("XDG_STATE_HOME", folder.Path());
  test::WriteDvp(folder / "P.dvp", {0x2400, 0xC500, 0x000F});  // LD X0, OUT Y0
  OutOfMemoryBuffer full;
  std::ostream progress(&full);
  progress.exceptions(std::ios::badbit);
  std::ostringstream errors;
  EXPECT_FALSE(tools::LoadOnConsole(folder / "P.dvp", ChooseTarget(true, -1), &progress, errors));
  EXPECT_EQ(errors.str(), "Не хватает памяти для загрузки проекта.\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "emulator.state")) << "nothing reached the emulator";
}

}  // namespace
}  // namespace quillon
