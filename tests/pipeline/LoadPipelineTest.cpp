#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LoadPipeline.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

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

  std::vector<std::string> events;
  std::wstring text, caption;
  MessageKind kind = MessageKind::Information;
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
  const wchar_t* text;
  int finishedStages;
};

class LoadFailureTest : public LoadPipelineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadFailureTest, EndsWithTheStageTextAndProgressBackAtZero) {
  const FailureCase& c = GetParam();
  if (!c.words.empty()) WriteDvp(folder_ / "P.dvp", c.words);
  if (*c.blockedName != '\0') std::filesystem::create_directory(folder_ / c.blockedName);
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, c.text);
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
        FailureCase{"NoProgram", {}, "", L"Возникли ошибки при чтении dvp-файл", 0},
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

TEST_F(LoadPipelineTest, MissingProgramLeavesEmptyLogAndListing) {
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(ReadBytes(folder_ / "P.log"), "");
  EXPECT_EQ(ReadBytes(folder_ / "P.melsec"), "");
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

// A dropped file that carries one of the derived extensions is never overwritten.
TEST_F(LoadPipelineTest, DroppedFileWithDerivedExtensionSurvivesTheLoad) {
  for (const char* name : {"P.log", "P.melsec", "P.vma", "P.vmc"}) {
    test::TempFolder folder;
    WriteDvp(folder / name, kSelfHolding);
    const std::string original = ReadBytes(folder / name);
    RecordingReporter reporter;
    EXPECT_TRUE(RunLoad(folder / name, ChooseTarget(true, -1), reporter)) << name;
    EXPECT_EQ(ReadBytes(folder / name), original) << name;
    EXPECT_EQ(reporter.text, L"Проект успешно загружен в эмулятор.") << name;
  }
}

}  // namespace
}  // namespace quillon
