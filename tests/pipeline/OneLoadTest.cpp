// One load of a program at a time, what is refused before anything is touched, and a failure
// told from the load's own log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "LoadPipeline.h"
#include "ProgramLock.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "WideText.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteDvp;

// LD X0, OR Y0, ANI X1, OUT Y0.
const std::vector<std::uint16_t> kSelfHolding = {0x2400, 0x6500, 0x5401, 0xC500, 0x000F};

class Reporter : public LoadReporter {
 public:
  void Progress(int finishedStages) override {
    if (onProgress) onProgress(finishedStages);
  }
  void Message(const std::wstring& shown, const std::wstring&, MessageKind) override { text = shown; }
  void Failure(const LoadFailure& failed) override {
    failure = failed;
    text = failed.text;
  }

  std::wstring text;
  LoadFailure failure;
  std::function<void(int)> onProgress;
};

// Every name in the folder, so that a test sees a file appear, temporary ones included.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class OneLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FixTimeStamps();
    test::SetEnvironment("QUILLON_EMULATOR_STATE", state_ / "emulator.state");
  }
  void TearDown() override { test::SetEnvironment("QUILLON_EMULATOR_STATE", std::nullopt); }

  bool Load(const fs::path& dropped, bool* released = nullptr) {
    return RunLoad(dropped, ChooseTarget(true, -1), reporter_, [released] {
      if (released != nullptr) *released = true;
    });
  }

  test::TempFolder folder_;
  test::TempFolder state_;
  Reporter reporter_;
};

// While a load holds the program, a second load of it ends at once: it asks no debugger to let
// go of the port and touches no file, the files of the earlier load least of all.
TEST_F(OneLoadTest, ASecondLoadOfTheProgramIsRefusedAndTouchesNothing) {
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  for (const char* name : {"P.log", "P.melsec", "P.vma", "P.vmc"}) test::WriteBytes(folder_ / name, name);
  const std::set<std::string> before = Names(folder_.Path());
  bool released = false;
  {
    const ProgramLock first(folder_ / "P.dvp");
    ASSERT_EQ(first.state(), ProgramLock::State::Held);
    EXPECT_FALSE(Load(folder_ / "P.dvp", &released));
  }
  EXPECT_EQ(reporter_.text, L"Файл " + PathText(folder_ / "P.dvp") +
                                L" уже загружается: дождитесь окончания той загрузки и повторите.");
  EXPECT_TRUE(reporter_.failure.log.empty());
  EXPECT_FALSE(released);
  EXPECT_EQ(Names(folder_.Path()), before);
  for (const char* name : {"P.log", "P.melsec", "P.vma", "P.vmc"}) EXPECT_EQ(ReadBytes(folder_ / name), name);
  EXPECT_FALSE(fs::exists(state_ / "emulator.state")) << "nothing reached the emulator";

  // Once the first load is over, the program loads; another program never waited for it.
  EXPECT_TRUE(Load(folder_ / "P.dvp"));
  WriteDvp(folder_ / "Q.dvp", kSelfHolding);
  const ProgramLock other(folder_ / "P.dvp");
  EXPECT_TRUE(Load(folder_ / "Q.dvp"));
}

TEST_F(OneLoadTest, DerivedFilesAppearWholeAndNoTemporaryFileStays) {
  WriteDvp(folder_ / "P.dvp", kSelfHolding);
  // While the DVP stage is done, its listing is there whole and the files after it are not yet.
  std::vector<std::set<std::string>> seen;
  reporter_.onProgress = [&](int) { seen.push_back(Names(folder_.Path())); };
  ASSERT_TRUE(Load(folder_ / "P.dvp"));
  ASSERT_GE(seen.size(), 3u);
  // After the DVP stage: its listing under its name, the source only under a temporary one.
  EXPECT_TRUE(seen[1].contains("P.melsec"));
  EXPECT_FALSE(seen[1].contains("P.vma"));
  for (const std::string& name : seen[1]) {
    if (name != "P.dvp" && name != "P.log" && name != "P.melsec") {
      EXPECT_TRUE(name.starts_with(".P.vma.")) << name;
    }
  }
  EXPECT_FALSE(ReadBytes(folder_ / "P.vmc").empty());
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"P.dvp", "P.log", "P.melsec", "P.vma", "P.vmc"}));

  // A failed load leaves no temporary file either, and the files it did not finish as they were.
  test::WriteBytes(folder_ / "P.vmc", "0x77\r\n");
  WriteDvp(folder_ / "P.dvp", {0x2400, 0x2A58, 0xC500, 0x000F});  // LD M600 is mapped nowhere
  reporter_.onProgress = nullptr;
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"P.dvp", "P.log", "P.melsec", "P.vma", "P.vmc"}));
  EXPECT_EQ(ReadBytes(folder_ / "P.vmc"), "0x77\r\n");
}

#ifndef _WIN32
// The part of the log the user is shown is read from the log this load wrote, even when another
// file has been put under the log's name in the meantime.
TEST_F(OneLoadTest, TheFailureShowsThisLoadsLogNotWhatStandsUnderItsName) {
  WriteDvp(folder_ / "P.dvp", {0x2400, 0x2A58, 0xC500, 0x000F});  // fails in the MELSEC stage
  test::WriteBytes(folder_ / "foreign.log", test::Cp1251CrLf("ЧУЖОЙ ЖУРНАЛ\n"));
  reporter_.onProgress = [&](int stages) {
    if (stages != 1) return;
    fs::rename(folder_ / "P.log", folder_ / "moved.log");
    fs::create_symlink(folder_ / "foreign.log", folder_ / "P.log");
  };
  EXPECT_FALSE(Load(folder_ / "P.dvp"));
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при трансляции Melsec-кодов");
  EXPECT_EQ(reporter_.failure.logSection.find(L"ЧУЖОЙ"), std::wstring::npos) << ToUtf8(reporter_.failure.logSection);
  EXPECT_NE(reporter_.failure.logSection.find(L"Неверный операнд в команде ld"), std::wstring::npos)
      << ToUtf8(reporter_.failure.logSection);
}

// What is no regular file is refused before a file of the load is created: reading a FIFO would
// wait for a writer forever, and a device's derived names would land among the system's files.
enum class Special { Fifo, Socket, NullDevice };

struct SpecialCase {
  const char* name;
  Special kind;
  const wchar_t* what;
};

class NotAFileTest : public OneLoadTest, public ::testing::WithParamInterface<SpecialCase> {};

TEST_P(NotAFileTest, IsRefusedBeforeAnyFileIsCreated) {
  const SpecialCase& c = GetParam();
  fs::path program = folder_ / "P.dvp";
  int socketDescriptor = -1;
  switch (c.kind) {
    case Special::Fifo:
      ASSERT_EQ(::mkfifo(program.c_str(), 0600), 0);
      break;
    case Special::Socket: {
      socketDescriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(socketDescriptor, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, "P.dvp");
      // Bound by its name in the folder: the folder's path may be longer than an address holds.
      const fs::path here = fs::current_path();
      fs::current_path(folder_.Path());
      const int bound = ::bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fs::current_path(here);
      ASSERT_EQ(bound, 0);
      break;
    }
    case Special::NullDevice:
      program = "/dev/null";
      break;
  }
  const bool nullLogExisted = fs::exists("/dev/null.log");
  const std::set<std::string> before = Names(folder_.Path());
  bool released = false;
  EXPECT_FALSE(Load(program, &released));
  if (socketDescriptor >= 0) ::close(socketDescriptor);
  EXPECT_EQ(reporter_.text, PathText(program) + L" - это " + c.what + L", а не dvp-файл: загрузить можно только обычный файл.");
  EXPECT_FALSE(released);
  EXPECT_EQ(Names(folder_.Path()), before);
  if (!nullLogExisted) {
    EXPECT_FALSE(fs::exists("/dev/null.log"));
  }
  EXPECT_FALSE(fs::exists(state_ / "emulator.state"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileTest,
                         ::testing::Values(SpecialCase{"Fifo", Special::Fifo, L"канал"},
                                           SpecialCase{"Socket", Special::Socket, L"сокет"},
                                           SpecialCase{"NullDevice", Special::NullDevice, L"устройство"}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace quillon
