#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FileName.h"
#include "FullDisk.h"
#include "LoadPipeline.h"
#include "LogSection.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "TextFile.h"
#include "WideText.h"

namespace quillon {
namespace {

using test::ReadBytes;
using test::WriteDvp;

// Records what a load reports, in order.
class RecordingReporter : public LoadReporter {
 public:
  void Progress(int finishedStages) override { events.push_back("progress " + std::to_string(finishedStages)); }
  void Message(const std::wstring& text, const std::wstring& caption, MessageKind kind) override {
    events.push_back("message");
    this->text = text;
    this->caption = caption;
    this->kind = kind;
    if (onMessage) onMessage();
  }
  void Failure(const LoadFailure& failure) override {
    this->failure = failure;
    LoadReporter::Failure(failure);
  }

  std::vector<std::string> events;
  std::wstring text, caption;
  MessageKind kind = MessageKind::Information;
  LoadFailure failure;
  std::function<void()> onMessage;
};

// LD X0, OR Y0, ANI X1, OUT Y0: a self-holding output.
const std::vector<std::uint16_t> kSelfHolding = {0x2400, 0x6500, 0x5401, 0xC500, 0x000F};

class LoadPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FixTimeStamps();
    test::SetEnvironment("QUILLON_EMULATOR_STATE", folder_ / "emulator.state");
  }

  bool Load(const std::filesystem::path& dropped, LoadTarget target = ChooseTarget(true, -1)) {
    return RunLoad(dropped, target, reporter_, [this, dropped] {
      released_ = true;
      logExistedAtRelease_ = std::filesystem::exists(folder_ / "P.log");
    });
  }

  test::TempFolder folder_;
  RecordingReporter reporter_;
  bool released_ = false;
  bool logExistedAtRelease_ = true;
};

TEST_F(LoadPipelineTest, LoadsIntoTheEmulatorAndReportsEveryStage) {
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  bool filesComplete = false;
  reporter_.onMessage = [&] { filesComplete = !ReadBytes(folder_ / "P.vmc").empty(); };
  ASSERT_TRUE(Load(folder_ / "P.dvp"));
  EXPECT_TRUE(released_);
  EXPECT_FALSE(logExistedAtRelease_);  // the port is released before any file is opened
  EXPECT_EQ(reporter_.events, (std::vector<std::string>{"progress 0", "progress 1", "progress 2", "progress 3",
                                                         "progress 4", "message", "progress 0"}));
  EXPECT_EQ(reporter_.text, L"Проект успешно загружен в эмулятор.");
  EXPECT_EQ(reporter_.caption, L"Загрузчик");
  EXPECT_EQ(reporter_.kind, MessageKind::Information);
  EXPECT_TRUE(filesComplete);
  for (const char* name : {"P.log", "P.melsec", "P.vma", "P.vmc"}) {
    EXPECT_FALSE(ReadBytes(folder_ / name).empty()) << name;
  }
  EXPECT_TRUE(ReadBytes(folder_ / "P.log").ends_with(test::Cp1251CrLf("Контроллер запущен.\n\n")));
}

TEST_F(LoadPipelineTest, ChoosesTheTargetFromTheWindowControls) {
  const LoadTarget emulator = ChooseTarget(true, 4);
  EXPECT_EQ(emulator.port, 0);
  EXPECT_EQ(emulator.rate, 0);
  EXPECT_EQ(emulator.suffix, L"в эмулятор.");
  const LoadTarget third = ChooseTarget(false, 2);
  EXPECT_EQ(third.port, 3);
  EXPECT_EQ(third.rate, 250000);
  EXPECT_EQ(third.suffix, L"в контроллер.");
  const LoadTarget none = ChooseTarget(false, -1);
  EXPECT_EQ(none.port, 0);
  EXPECT_EQ(none.rate, 250000);
}

struct FailureCase {
  const char* name;
  std::vector<std::uint16_t> words;  // empty: no program file at all
  const char* blockedName;           // a folder stands where this file should be created
  const wchar_t* text;  // %ls: the dropped file
  int finishedStages;
};

class LoadFailureTest : public LoadPipelineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailureTest, EndsWithTheStageTextAndProgressBackAtZero) {
  const FailureCase& c = GetParam();
  if (!c.words.empty()) WriteDvp(folder_ / "P.dvp", c.words);
  if (*c.blockedName != '\0') std::filesystem::create_directory(folder_ / c.blockedName);
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, Format(c.text, PathText(folder_ / "P.dvp").c_str()));
  EXPECT_EQ(reporter_.caption, L"Ошибка транслятора");
  EXPECT_EQ(reporter_.kind, MessageKind::Error);
  std::vector<std::string> expected = {"progress 0"};
  for (int stage = 1; stage <= c.finishedStages; ++stage) expected.push_back("progress " + std::to_string(stage));
  expected.push_back("message");
  expected.push_back("progress 0");
  EXPECT_EQ(reporter_.events, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, LoadFailureTest,
    ::testing::Values(
        FailureCase{"NoProgram", {}, "", L"Возникли ошибки при чтении dvp-файл: файл %ls не существует.", 0},
        FailureCase{"UnknownInstruction", {0x8405, 0x000F}, "", L"Возникли ошибки при трансляции dvp-файла", 0},
        FailureCase{"LogCannotBeCreated", kSelfHolding, "P.log", L"Возникли ошибки при трансляции dvp-файла", 0},
        FailureCase{"SourceCannotBeCreated", kSelfHolding, "P.vma", L"Не удается создать vma-файл", 0},
        // LD M600: no marker of the program is mapped that high
        FailureCase{"UnmappedOperand", {0x2A58, 0xC500, 0x000F}, "", L"Возникли ошибки при трансляции Melsec-кодов", 1},
        FailureCase{"CodeFileCannotBeCreated", kSelfHolding, "P.vmc", L"Не удается создать vmc-файл", 1},
        // MC N0, MC N1, MCR N0: the jump of the inner block has no label to go to
        FailureCase{"UnresolvedLabel",
                    {0x000A, 0x0000, 0x0004, 0x2400, 0x000A, 0x0001, 0x0004, 0x2401, 0x000B, 0x0000, 0x0004, 0x000F},
                    "", L"Возникли ошибки при ассемблировании", 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrongInputCase {
  const char* name;
  const char* dropped;  // the name dropped, in the test's folder
  int size;             // bytes of the dropped file; -1: it is a folder
  const char* logName;
  const wchar_t* logLine;
  char fill = '\0';      // every byte of the file
};

class WrongInputTest : public LoadPipelineTest, public ::testing::WithParamInterface<WrongInputCase> {};

// What is no DVP program file is never loaded as an empty program: the load fails at reading,
// the log says why, and the emulator keeps no program.
TEST_P(WrongInputTest, FailsAtReadingAndSendsNothing) {
  const WrongInputCase& c = GetParam();
  const std::filesystem::path dropped = folder_ / c.dropped;
  if (c.size < 0) {
    std::filesystem::create_directory(dropped);
  } else {
    test::WriteBytes(dropped, std::string(static_cast<std::size_t>(c.size), c.fill));
  }
  EXPECT_FALSE(Load(dropped));
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при чтении dvp-файл");
  EXPECT_EQ(reporter_.kind, MessageKind::Error);
  EXPECT_EQ(reporter_.events, (std::vector<std::string>{"progress 0", "message", "progress 0"}));
  EXPECT_EQ(reporter_.failure.log, folder_ / c.logName);
  EXPECT_EQ(reporter_.failure.logSection, c.logLine);
  EXPECT_EQ(ReadBytes(folder_ / c.logName), test::Cp1251CrLf(ToUtf8(c.logLine)));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "P.melsec")) << "nothing is translated";
  EXPECT_FALSE(std::filesystem::exists(folder_ / "emulator.state")) << "nothing reached the emulator";
}

INSTANTIATE_TEST_SUITE_P(
    Files, WrongInputTest,
    ::testing::Values(
        WrongInputCase{"Folder", "P", -1, "P.log", L"\tЭто папка, а не dvp-файл.\n"},
        WrongInputCase{"FolderNamedAsProgram", "P.dvp", -1, "P.log", L"\tЭто папка, а не dvp-файл.\n"},
        WrongInputCase{"EmptyFile", "P.dvp", 0, "P.log", L"\tФайл короче заголовка dvp-файла (0 байт из 256).\n"},
        WrongInputCase{"PartOfTheHeader", "P.dvp", 255, "P.log",
                       L"\tФайл короче заголовка dvp-файла (255 байт из 256).\n"},
        // Fill words: read whole, the file would be an empty program that loads.
        WrongInputCase{"LargerThanAnyProgram", "P.dvp", (1 << 20) + 2, "P.log",
                       L"\tФайл слишком велик для dvp-файла (1048578 байт, не более 1048576): "
                       L"программа не поместится в память контроллера.\n",
                       '\xFF'}),
    [](const auto& info) { return std::string(info.param.name); });

// A header without words is a program that does nothing; it is loaded like any other.
TEST_F(LoadPipelineTest, HeaderAloneIsAnEmptyProgramAndLoads) {
  WriteDvp(folder_ / "P.dvp", {});
  ASSERT_TRUE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, L"Проект успешно загружен в эмулятор.");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "emulator.state"));
}

// The largest file that is read at all: a header and fill words.
TEST_F(LoadPipelineTest, ProgramFileOfTheLargestSizeIsRead) {
  test::WriteBytes(folder_ / "P.dvp", std::string(1 << 20, '\xFF'));
  EXPECT_TRUE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, L"Проект успешно загружен в эмулятор.");
}

// The whole log as the text layer reads it back.
std::wstring WholeLog(const std::filesystem::path& name) {
  std::wstring text, piece;
  const auto file = TextFile::Open(name, TextFile::Mode::Read);
  while (file && file->ReadLine(piece)) text += piece;
  return text;
}

// The failure names the log and hands over the failing stage's part of it, read back as text.
TEST_F(LoadPipelineTest, FailureCarriesTheFailingStagesPartOfTheLog) {
  WriteDvp(folder_ / "P.dvp", {0x2400, 0x2A58, 0xC500, 0x000F});  // LD X0, LD M600 (unmapped), OUT Y0
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при трансляции Melsec-кодов");
  EXPECT_EQ(reporter_.failure.log, folder_ / "P.log");
  const std::wstring log = WholeLog(folder_ / "P.log");
  const std::wstring& section = reporter_.failure.logSection;
  ASSERT_FALSE(section.empty());
  ASSERT_TRUE(log.ends_with(section));
  EXPECT_TRUE(log.substr(0, log.size() - section.size()).ends_with(L"Ошибок - 0\tСтрок - 3\n\n"))
      << "the DVP stage's part, which succeeded, is left out";
  EXPECT_NE(section.find(L"Неверный операнд в команде ld"), std::wstring::npos);
  EXPECT_NE(section.find(L"Ошибок - 1"), std::wstring::npos);
}

TEST_F(LoadPipelineTest, FailureWithoutALogNamesNone) {
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  std::filesystem::create_directory(folder_ / "P.log");
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при трансляции dvp-файла");
  EXPECT_TRUE(reporter_.failure.log.empty());
  EXPECT_TRUE(reporter_.failure.logSection.empty());
}

// The log and the text both say that there is no such file; no listing appears.
TEST_F(LoadPipelineTest, MissingProgramIsNamedAsMissing) {
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при чтении dvp-файл: файл " + PathText(folder_ / "P.dvp") +
                                L" не существует.");
  EXPECT_EQ(reporter_.failure.logSection, L"\tФайл не существует.\n");
  EXPECT_EQ(ReadBytes(folder_ / "P.log"), test::Cp1251CrLf("\tФайл не существует.\n"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "P.melsec"));
}

TEST_F(LoadPipelineTest, FailedProgrammingReportsItsStage) {
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  test::SetEnvironment("QUILLON_COM9", folder_ / "no-such-device");
  EXPECT_FALSE(Load(folder_ / "P.dvp", ChooseTarget(false, 8)));
  test::SetEnvironment("QUILLON_COM9", std::nullopt);
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при программировании контроллера");
  EXPECT_EQ(reporter_.events.at(reporter_.events.size() - 3), "progress 3");
  // the log names why: the library's text after the connecting line
  EXPECT_NE(ReadBytes(folder_ / "P.log").find(test::Cp1251CrLf("\nНе удается подключиться к контроллеру: ")),
            std::string::npos);
}

// A dropped file that carries one of the derived extensions is never overwritten. A listing is
// loaded from itself: its derived listing is the dropped file, which the load only reads.
TEST_F(LoadPipelineTest, DroppedFileWithDerivedExtensionSurvivesTheLoad) {
  for (const char* name : {"P.log", "P.melsec", "P.vma", "P.vmc"}) {
    test::TempFolder folder;
    if (IsListingName(name)) {
      test::WriteBytes(folder / name, "LD X0\r\nOR Y0\r\nANI X1\r\nOUT Y0\r\n");
    } else {
      WriteDvp(folder / name, kSelfHolding);
    }
    const std::string original = ReadBytes(folder / name);
    RecordingReporter reporter;
    EXPECT_TRUE(RunLoad(folder / name, ChooseTarget(true, -1), reporter)) << name;
    EXPECT_EQ(ReadBytes(folder / name), original) << name;
    EXPECT_EQ(reporter.text, L"Проект успешно загружен в эмулятор.") << name;
  }
}

// A full disk: every file of a load that is written is checked, and one cut short ends the load
// at the stage that wrote it, before anything reaches the target.
struct FullDiskCase {
  const char* name;
  const char* file;      // the file of the load that fills the disk
  std::uint64_t bytes;   // what it takes
  const char* fillsAt;   // or: it takes what a complete load writes before this text
  const wchar_t* text;
  int finishedStages;
};

class FullDiskTest : public LoadPipelineTest, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDiskTest, FailsTheStageThatWroteTheFileAndSendsNothing) {
  if (!test::FullDisk::Supported()) GTEST_SKIP() << "no full disk to be had here";
  const FullDiskCase& c = GetParam();
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  std::uint64_t bytes = c.bytes;
  if (c.fillsAt != nullptr) {
    test::TempFolder complete;
    WriteDvp(complete / "P.dvp", kSelfHolding);
    RecordingReporter reporter;
    ASSERT_TRUE(RunLoad(complete / "P.dvp", ChooseTarget(true, -1), reporter));
    const std::size_t at = ReadBytes(complete / c.file).find(test::Cp1251CrLf(c.fillsAt));
    ASSERT_NE(at, std::string::npos);
    bytes = at;
    std::filesystem::remove(folder_ / "emulator.state");
  }

  bool loaded = false;
  {
    const test::FullDisk disk(c.file, bytes);
    loaded = Load(folder_ / "P.dvp");
  }
  EXPECT_FALSE(loaded);
  EXPECT_EQ(reporter_.text, std::wstring(c.text) + L": на диске нет места, освободите его и загрузите проект снова.");
  EXPECT_EQ(reporter_.events.at(reporter_.events.size() - 3), "progress " + std::to_string(c.finishedStages));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "emulator.state")) << "nothing reached the emulator";
  if (std::string(c.file) == "P.log") {
    EXPECT_LE(std::filesystem::file_size(folder_ / c.file), bytes);
  } else {
    EXPECT_FALSE(std::filesystem::exists(folder_ / c.file)) << "a file cut short never appears under its name";
  }

  const std::wstring named = L"Не удается записать файл " + PathText(folder_ / c.file) +
                             L": на диске нет места, освободите его и загрузите проект снова.\n";
  if (std::string(c.file) == "P.log") {
    // The log cannot say it: the stage's text alone.
    EXPECT_EQ(reporter_.failure.logSection.find(L"Не удается записать"), std::wstring::npos);
  } else {
    EXPECT_TRUE(reporter_.failure.logSection.ends_with(named)) << ToUtf8(reporter_.failure.logSection);
    EXPECT_TRUE(ReadBytes(folder_ / "P.log").ends_with(test::Cp1251CrLf(ToUtf8(named))));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FullDiskTest,
    ::testing::Values(
        FullDiskCase{"Listing", "P.melsec", 40, nullptr, L"Возникли ошибки при трансляции dvp-файла", 0},
        FullDiskCase{"Source", "P.vma", 40, nullptr, L"Возникли ошибки при трансляции Melsec-кодов", 1},
        FullDiskCase{"CodeFile", "P.vmc", 20, nullptr, L"Возникли ошибки при ассемблировании", 2},
        FullDiskCase{"EmptyCodeFile", "P.vmc", 0, nullptr, L"Возникли ошибки при ассемблировании", 2},
        FullDiskCase{"LogOfTheFirstStage", "P.log", 20, nullptr, L"Возникли ошибки при трансляции dvp-файла", 0},
        FullDiskCase{"LogOfTheAssembler", "P.log", 0, "0000:\t0000:\t0x80", L"Возникли ошибки при ассемблировании", 2},
        FullDiskCase{"LogOfTheProgrammer", "P.log", 0, "Контроллер остановлен.",
                     L"Возникли ошибки при программировании контроллера", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A derived name that is a link: to the dropped file (creating it would empty the program), to
// another file (it would be overwritten) or to nothing (it would be created wherever the link
// points). Nothing is ever written through the link: the log, which is written in place, cannot
// be created, nor can a file that is the dropped one under another name; a symbolic link at the
// name of a file that appears whole is replaced by the file, and the load goes on.
enum class Link { Symbolic, Hard };

struct LinkCase {
  const char* name;
  const char* derived;
  Link link;
  const char* target;  // in the test's folder; "P.dvp" is the dropped file
  const wchar_t* text;  // null: the link is replaced and the program loads
};

class DerivedLinkTest : public LoadPipelineTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(DerivedLinkTest, IsRefusedAndWritesNothingThroughIt) {
  const LinkCase& c = GetParam();
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  const std::string program = ReadBytes(folder_ / "P.dvp");
  const std::filesystem::path target = folder_ / c.target;
  const bool targetExists = std::string(c.target) != "missing";
  if (targetExists && !std::filesystem::exists(target)) test::WriteBytes(target, "someone else's file\n");
  const std::string before = targetExists ? ReadBytes(target) : std::string();
  if (c.link == Link::Symbolic) {
    std::error_code error;
    std::filesystem::create_symlink(target, folder_ / c.derived, error);
#ifdef _WIN32
    // Symbolic links need a privilege on Windows, and Wine makes none: without a link there is
    // nothing to refuse.
    if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
#endif
    ASSERT_FALSE(error) << error.message();
  } else {
    std::filesystem::create_hard_link(target, folder_ / c.derived);
  }

  const bool loads = c.text == nullptr;
  EXPECT_EQ(Load(folder_ / "P.dvp"), loads);
  EXPECT_EQ(reporter_.text, loads ? L"Проект успешно загружен в эмулятор." : c.text);
  EXPECT_EQ(ReadBytes(folder_ / "P.dvp"), program) << "the dropped file is never written";
  if (targetExists) {
    EXPECT_EQ(ReadBytes(target), before);
  } else {
    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing is created through a dangling link";
  }
  if (loads) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder_ / c.derived)));
  } else {
    EXPECT_FALSE(std::filesystem::exists(folder_ / "emulator.state")) << "nothing reached the emulator";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DerivedLinkTest,
    ::testing::Values(
        LinkCase{"LogSymlinkToTheProgram", "P.log", Link::Symbolic, "P.dvp", L"Возникли ошибки при трансляции dvp-файла"},
        LinkCase{"LogHardLinkToTheProgram", "P.log", Link::Hard, "P.dvp", L"Возникли ошибки при трансляции dvp-файла"},
        LinkCase{"ListingHardLinkToTheProgram", "P.melsec", Link::Hard, "P.dvp",
                 L"Возникли ошибки при трансляции dvp-файла"},
        LinkCase{"SourceSymlinkToTheProgram", "P.vma", Link::Symbolic, "P.dvp", nullptr},
        LinkCase{"CodeFileHardLinkToTheProgram", "P.vmc", Link::Hard, "P.dvp", L"Не удается создать vmc-файл"},
        LinkCase{"CodeFileSymlinkElsewhere", "P.vmc", Link::Symbolic, "elsewhere", nullptr},
        LinkCase{"ListingSymlinkElsewhere", "P.melsec", Link::Symbolic, "elsewhere", nullptr},
        LinkCase{"SourceDanglingSymlink", "P.vma", Link::Symbolic, "missing", nullptr},
        LinkCase{"LogDanglingSymlink", "P.log", Link::Symbolic, "missing", L"Возникли ошибки при трансляции dvp-файла"}),
    [](const auto& info) { return std::string(info.param.name); });

// A hard link to a file other than the dropped one is replaced like any file of the load: the
// other name keeps what it held.
TEST_F(LoadPipelineTest, DerivedNameHardLinkedToAnotherFileIsReplaced) {
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  test::WriteBytes(folder_ / "old.vmc", "0x77\r\n");
  std::filesystem::create_hard_link(folder_ / "old.vmc", folder_ / "P.vmc");
  EXPECT_TRUE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(ReadBytes(folder_ / "old.vmc"), "0x77\r\n");
  EXPECT_NE(ReadBytes(folder_ / "P.vmc"), "0x77\r\n");
}

}  // namespace
}  // namespace quillon
