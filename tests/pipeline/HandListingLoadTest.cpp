// A MELSEC listing dropped in place of a DVP program: written by hand in any editor, it loads to
// the code of the DVP program it lists, starting at the MELSEC stage, and is never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "DvpEncoding.h"
#include "FileName.h"
#include "LoadPipeline.h"
#include "ProgramLock.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "WideText.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// Records what a load reports, in order.
class Reporter : public LoadReporter {
 public:
  void Progress(int finishedStages) override { events.push_back("progress " + std::to_string(finishedStages)); }
  void Skipped(int finishedStages, const std::wstring& why) override {
    events.push_back("skipped " + std::to_string(finishedStages));
    skipped = why;
  }
  void Message(const std::wstring& shown, const std::wstring&, MessageKind) override {
    events.push_back("message");
    text = shown;
  }
  void Failure(const LoadFailure& failed) override {
    failure = failed;
    LoadReporter::Failure(failed);
  }

  std::vector<std::string> events;
  std::wstring text, skipped;
  LoadFailure failure;
};

// LD X0, OR Y0, ANI X1, OUT Y0, LD Y0, OUT T0 K10, LD T0, MC N0, LD X2, OUT Y1, MCR N0, LD X3,
// PLS M10, END: every kind of entry a listing has.
const std::vector<std::uint16_t> kProgram = {0x2400, 0x6500, 0x5401, 0xC500, 0x2500, 0x0003, 0x0000, 0x000A,
                                             0x0000, 0x2600, 0x000A, 0x0000, 0x0004, 0x2402, 0xC501, 0x000B,
                                             0x0000, 0x0004, 0x2403, 0x0107, 0x000A, 0x0008, 0x000F};

// The same program as people write it. Texts are UTF-8 with LF here; each is also loaded in
// Windows-1251, with CR LF, and with the byte order mark some editors put first.
struct Spelling {
  std::string name;
  std::string text;
};

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

std::vector<Spelling> Spellings() {
  return {
      {"AsTheDvpStageWritesIt",
       "(* MELSEC код сгенерирован Kestrane 1.0 *)\n(* Дата: 14:05 13.12.24 *)\n\nLD\tX0\nOR\tY0\nANI\tX1\nOUT\tY0\n"
       "LD\tY0\nOUT\tT0\n\tK10\nLD\tT0\nMC\tN0\nLD\tX2\nOUT\tY1\nMCR\tN0\nLD\tX3\nPLS\tM10\n"},
      {"LowerCaseWithBlanks",
       "ld x0\nor y0\nani x1\nout y0\nld y0\nout t0 k10\nld t0\nmc n0\nld x2\nout y1\nmcr n0\nld x3\npls m10\n"},
      {"CommentsAndBlankLines",
       "(* Самоподхват: пуск X0, стоп X1 *)\n\n  LD   X0\n\tOr\tY0   (* держит себя *)\nANI X1\nOUT Y0\n\n"
       "(* Таймер на десять циклов *)\nLD Y0\nOUT T0 K10\n\nLD T0\nMC N0 (* блок *)\nLD X2\nOUT Y1\nMCR N0\n"
       "LD X3\nPLS M10\n(* конец *)"},
      // Lines longer than the translator reads at once: a comment whose end would read as
      // instructions, and blanks that would cut an operand in two.
      {"LongLines", "(* " + Repeated("Длинный комментарий ", 20) + "LD X7 OUT Y7 *)\nLD" + std::string(252, ' ') +
                        "X0 OR Y0 ANI X1 OUT Y0 LD Y0 OUT T0 K10 LD T0 MC N0 LD X2 OUT Y1 MCR N0 LD X3 PLS M10 "
                        "(* и снова LD X9 *)\n"},
  };
}

enum class Form { Utf8Lf, Utf8BomCrLf, Cp1251Lf, Cp1251CrLf };
const Form kForms[] = {Form::Utf8Lf, Form::Utf8BomCrLf, Form::Cp1251Lf, Form::Cp1251CrLf};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Spelled(const std::string& utf8, Form form) {
  switch (form) {
    case Form::Utf8Lf: return utf8;
    case Form::Utf8BomCrLf: return "\xEF\xBB\xBF" + Replace(utf8, "\n", "\r\n");
    case Form::Cp1251Lf: return Replace(test::Cp1251CrLf(utf8), "\r\n", "\n");
    case Form::Cp1251CrLf: return test::Cp1251CrLf(utf8);
  }
  return {};
}

class HandListingLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FixTimeStamps();
    test::SetEnvironment("QUILLON_EMULATOR_STATE", state_ / "emulator.state");
  }
  void TearDown() override { test::SetEnvironment("QUILLON_EMULATOR_STATE", std::nullopt); }

  bool Load(const fs::path& dropped) { return RunLoad(dropped, ChooseTarget(true, -1), reporter_); }

  test::TempFolder folder_;
  test::TempFolder state_;
  Reporter reporter_;
};

std::string SkipPart(const fs::path& listing) {
  return test::Cp1251CrLf("Трансляция DVP пропущена: ") + ToUtf8(PathText(listing)) +
         test::Cp1251CrLf(" - MELSEC-листинг.\n___________________________\nОшибок - 0\tСтрок - 0\n\n");
}

// Every spelling in every form loads to the code of the DVP program, byte for byte, with the
// same source and the same log after the DVP stage's part; plc-dvp writes the DVP program
// itself from it. The listing is left as it was.
TEST_F(HandListingLoadTest, EverySpellingLoadsToTheCodeOfTheDvpProgram) {
  test::WriteDvp(folder_ / "R.dvp", kProgram);
  ASSERT_TRUE(Load(folder_ / "R.dvp"));
  const std::string code = ReadBytes(folder_ / "R.vmc");
  const std::string source = ReadBytes(folder_ / "R.vma");
  const std::string dvpLog = ReadBytes(folder_ / "R.log");
  const std::string afterDvpStage = dvpLog.substr(dvpLog.find("\r\n\r\n") + 4);

  for (const Spelling& spelling : Spellings()) {
    for (const Form form : kForms) {
      const std::string what = spelling.name + " in form " + std::to_string(static_cast<int>(form));
      test::TempFolder folder;
      const fs::path listing = folder / "P.melsec";
      const std::string bytes = Spelled(spelling.text, form);
      test::WriteBytes(listing, bytes);
      Reporter reporter;
      ASSERT_TRUE(RunLoad(listing, ChooseTarget(true, -1), reporter)) << what << ": " << ToUtf8(reporter.text)
                                                                      << ReadBytes(folder / "P.log");
      EXPECT_EQ(ReadBytes(folder / "P.vmc"), code) << what;
      EXPECT_EQ(ReadBytes(folder / "P.vma"), source) << what;
      EXPECT_EQ(ReadBytes(folder / "P.log"), SkipPart(listing) + afterDvpStage) << what;
      EXPECT_EQ(ReadBytes(listing), bytes) << what << ": the listing is never written";
      EXPECT_EQ(reporter.events, (std::vector<std::string>{"progress 0", "skipped 1", "progress 2", "progress 3",
                                                           "progress 4", "message", "progress 0"}))
          << what;
      EXPECT_EQ(reporter.skipped, L"пропущена: " + PathText(listing) + L" - MELSEC-листинг");

      std::vector<std::uint8_t> program;
      tools::EncodingFault fault;
      ASSERT_TRUE(tools::EncodeListing(bytes, program, fault)) << what << ": " << fault.line << ": " << fault.text;
      EXPECT_EQ(std::string(program.begin(), program.end()), ReadBytes(folder_ / "R.dvp")) << what;
    }
  }
}

TEST_F(HandListingLoadTest, ListingIsToldByItsExtensionInAnyCase) {
  for (const char* name : {"P.melsec", "P.MELSEC", "P.Melsec"}) {
    EXPECT_TRUE(IsListingName(fs::path("d") / name)) << name;
    const LoadFileNames names = NamesOfLoad(fs::path("d") / name);
    EXPECT_EQ(names.listing, fs::path("d") / name) << "the listing is the dropped file itself";
    EXPECT_EQ(names.log, fs::path("d") / "P.log");
    EXPECT_EQ(names.source, fs::path("d") / "P.vma");
    EXPECT_EQ(names.code, fs::path("d") / "P.vmc");
  }
  for (const char* name : {"P.dvp", "P.melsec.dvp", "P.mels", "P.melsecx", "melsec", "P.txt"}) {
    EXPECT_FALSE(IsListingName(fs::path("d") / name)) << name;
  }

  test::WriteBytes(folder_ / "P.MELSEC", "LD X0\nOUT Y0\n");
  ASSERT_TRUE(Load(folder_ / "P.MELSEC"));
  for (const char* name : {"P.log", "P.vma", "P.vmc"}) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
}

// Any other name is a DVP program, as before: a listing's text in it is no program file.
TEST_F(HandListingLoadTest, ListingUnderAnotherExtensionIsTakenForADvpProgram) {
  test::WriteBytes(folder_ / "P.txt", "LD X0\nOUT Y0\n");
  EXPECT_FALSE(Load(folder_ / "P.txt"));
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при чтении dvp-файл");
}

struct FailureCase {
  const char* name;
  const char* listing;  // null: no file; "/": a folder
  const char* blocked;  // a folder stands where this file of the load should be created
  const wchar_t* text;  // %ls: the listing
  int finishedStages;
  const char* logPart;  // the failing stage's part of the log, UTF-8; null: no log
};

class HandListingFailureTest : public HandListingLoadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HandListingFailureTest, EndsWithTheStageTextAndItsPartOfTheLog) {
  const FailureCase& c = GetParam();
  const fs::path listing = folder_ / "P.melsec";
  if (c.listing != nullptr && std::string(c.listing) == "/") {
    fs::create_directory(listing);
  } else if (c.listing != nullptr) {
    test::WriteBytes(listing, c.listing);
  }
  if (*c.blocked != '\0') fs::create_directory(folder_ / c.blocked);
  EXPECT_FALSE(Load(listing));
  EXPECT_EQ(reporter_.text, Format(c.text, PathText(listing).c_str()));
  std::vector<std::string> expected = {"progress 0"};
  if (c.finishedStages >= 1) expected.push_back("skipped 1");
  for (int stage = 2; stage <= c.finishedStages; ++stage) expected.push_back("progress " + std::to_string(stage));
  expected.insert(expected.end(), {"message", "progress 0"});
  EXPECT_EQ(reporter_.events, expected);
  if (c.logPart == nullptr) {
    EXPECT_TRUE(reporter_.failure.log.empty());
  } else {
    EXPECT_EQ(reporter_.failure.log, folder_ / "P.log");
    EXPECT_EQ(ToUtf8(reporter_.failure.logSection), c.logPart);
  }
  EXPECT_FALSE(fs::exists(state_ / "emulator.state")) << "nothing reached the emulator";
  if (c.listing != nullptr && std::string(c.listing) != "/") {
    EXPECT_EQ(ReadBytes(listing), c.listing);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Listings, HandListingFailureTest,
    ::testing::Values(
        FailureCase{"NoListing", nullptr, "", L"Возникли ошибки при чтении mls-файла: файл %ls не существует.", 1,
                    "\tФайл не существует.\n"},
        FailureCase{"FolderNamedAsListing", "/", "", L"Возникли ошибки при чтении mls-файла", 1,
                    "\tЭто папка, а не mls-файл.\n"},
        FailureCase{"UnknownInstruction", "LD X0\nFOO Y0\n", "", L"Возникли ошибки при трансляции Melsec-кодов", 1,
                    "Не удалось найти команду FOO.\nНе удалось найти команду Y0.\n"},
        FailureCase{"InvalidOperand", "LD X0\nOUT Y0\nLD M600\n", "", L"Возникли ошибки при трансляции Melsec-кодов",
                    1, "0000:\t0000:\t\tpush\tx0\n0001:\t0001:\t\tpop\ty0\n0002:\tНеверный операнд в команде ld\n"
                       "___________________________\nОшибок - 1\tСтрок - 2\n\n"},
        FailureCase{"LogCannotBeCreated", "LD X0\n", "P.log", L"Возникли ошибки при чтении mls-файла", 0, nullptr},
        FailureCase{"SourceCannotBeCreated", "LD X0\n", "P.vma", L"Не удается создать vma-файл", 1, ""},
        FailureCase{"CodeFileCannotBeCreated", "LD X0\n", "P.vmc", L"Не удается создать vmc-файл", 1,
                    "0000:\t0000:\t\tpush\tx0\n___________________________\nОшибок - 0\tСтрок - 1\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandListingLoadTest, ListingLargerThanAnyProgramIsNotRead) {
  test::WriteBytes(folder_ / "P.melsec", std::string((16u << 20) + 1, ' '));
  EXPECT_FALSE(Load(folder_ / "P.melsec"));
  EXPECT_EQ(reporter_.text, L"Возникли ошибки при чтении mls-файла");
  EXPECT_EQ(reporter_.failure.logSection, L"\tФайл слишком велик для mls-файла (16777217 байт, не более 16777216): "
                                          L"программа не поместится в память контроллера.\n");
}

// A derived name that is the listing under another name: creating it would empty the listing.
TEST_F(HandListingLoadTest, DerivedNameLinkedToTheListingLeavesTheListingAlone) {
  struct Case {
    const char* derived;
    const wchar_t* text;
  };
  for (const Case c : {Case{"P.log", L"Возникли ошибки при чтении mls-файла"}, Case{"P.vma", L"Не удается создать vma-файл"},
                       Case{"P.vmc", L"Не удается создать vmc-файл"}}) {
    test::TempFolder folder;
    const std::string listing = "LD X0\r\nOUT Y0\r\n";
    test::WriteBytes(folder / "P.melsec", listing);
    fs::create_hard_link(folder / "P.melsec", folder / c.derived);
    Reporter reporter;
    EXPECT_FALSE(RunLoad(folder / "P.melsec", ChooseTarget(true, -1), reporter)) << c.derived;
    EXPECT_EQ(reporter.text, c.text) << c.derived;
    EXPECT_EQ(ReadBytes(folder / "P.melsec"), listing) << c.derived;
  }
}

TEST_F(HandListingLoadTest, SecondLoadOfAListingIsRefused) {
  test::WriteBytes(folder_ / "P.melsec", "LD X0\nOUT Y0\n");
  const ProgramLock first(folder_ / "P.melsec");
  ASSERT_EQ(first.state(), ProgramLock::State::Held);
  EXPECT_FALSE(Load(folder_ / "P.melsec"));
  EXPECT_EQ(reporter_.text, L"Файл " + PathText(folder_ / "P.melsec") +
                                L" уже загружается: дождитесь окончания той загрузки и повторите.");
  EXPECT_FALSE(fs::exists(folder_ / "P.log"));
}

#ifndef _WIN32
TEST_F(HandListingLoadTest, FifoNamedAsListingIsNamedAsNoListing) {
  ASSERT_EQ(::mkfifo((folder_ / "P.melsec").c_str(), 0600), 0);
  EXPECT_FALSE(Load(folder_ / "P.melsec"));
  EXPECT_EQ(reporter_.text, PathText(folder_ / "P.melsec") +
                                L" - это канал, а не mls-файл: загрузить можно только обычный файл.");
}
#endif

}  // namespace
}  // namespace quillon
