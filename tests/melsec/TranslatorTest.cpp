/*
 * Runs the whole translation stage over listings and checks what it leaves behind: the source
 * file, the section it appends to the log and the token list. Most tests go through
 * test::Translate, which writes the listing and a log that already holds earlier lines, then calls
 * CreateOutput, TakeInput and ReadListing, and calls Translate only if reading succeeded. The
 * source file exists on disk only once a translation has written it whole and the files are
 * closed, so several tests check that it is absent after a failure. The map is either passed in or
 * found by the translator itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MelsecTestSupport.h"

namespace quillon {
namespace {

using test::TempFolder;

// ---------------------------------------------------------------------------------------------
// Whole files: listings as the DVP stage writes them, the .vma and the log section as written.

struct FileCase {
  // Names three fixtures in the test data folder: the listing, the expected source and the
  // expected log section.
  const char* name;  // data/<name>.melsec, .vma, .log
  // Whether Translate should succeed over the listing.
  bool translated;
};

std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

class WholeFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(WholeFileTest, WritesTheSourceAndTheLogSection) {
  const std::string name = GetParam().name;
  TempFolder folder;
  const test::Translation result = test::Translate(folder, test::ReadFixture((name + ".melsec").c_str()));
  ASSERT_TRUE(result.read);
  EXPECT_EQ(result.translated, GetParam().translated);
  // The whole source is compared, header included, which works because Translate fixes the time
  // stamp.
  EXPECT_EQ(test::Show(result.source), test::Show(test::ReadFixture((name + ".vma").c_str())));
  EXPECT_EQ(test::Show(result.log), test::Show(test::ReadFixture((name + ".log").c_str())));
}

// An empty listing counts as translated.
INSTANTIATE_TEST_SUITE_P(Listings, WholeFileTest,
                         testing::Values(FileCase{"rungs", true}, FileCase{"control", true},
                                         FileCase{"failures", false}, FileCase{"unknown", false},
                                         FileCase{"empty", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the raw bytes rather than wide text: the header in the files' code page, each line ended
// by CR LF, and END giving the single body line ret.
TEST(VmaFileTest, HeaderIsWindows1251WithCrLf) {
  TempFolder folder;
  test::Translate(folder, L"END");
  const std::string expected =
      "; VMAsm \xEA\xEE\xE4 \xF1\xE3\xE5\xED\xE5\xF0\xE8\xF0\xEE\xE2\xE0\xED Kestrane\r\n"
      "; \xC2\xF0\xE5\xEC\xFF: 22:13 14.11.23 \r\n"
      "\r\n"
      "\tret\r\n";
  EXPECT_EQ(test::ReadBytes(folder / "P.vma"), expected);
}

// ---------------------------------------------------------------------------------------------
// The token list.

TEST(TokenListTest, LineBoundariesMeanNothing) {
  TempFolder one;
  TempFolder three;
  const test::Translation oneLine = test::Translate(one, L"LD X0 AND X1 OUT Y0\n");
  // The same six tokens are spread over three lines with tabs and extra spaces.
  const test::Translation threeLines = test::Translate(three, L"LD\tX0\n  AND  X1\t\nOUT\n Y0");
  EXPECT_EQ(oneLine.tokens, (TokenList{"LD", "X0", "AND", "X1", "OUT", "Y0"}));
  EXPECT_EQ(threeLines.tokens, oneLine.tokens);
  // Source and log come out equal, so neither depends on where the listing breaks its lines.
  EXPECT_EQ(threeLines.source, oneLine.source);
  EXPECT_EQ(threeLines.log, oneLine.log);
  EXPECT_EQ(test::Show(oneLine.body), "\tpush\tx0\n\tpush\tx1\n\tand\n\tpop\ty0\n");
}

TEST(TokenListTest, CommentsRunToTheEndOfTheirLineOnly) {
  TempFolder folder;
  const test::Translation result = test::Translate(folder,
                                                   L"(* MELSEC код *)\n"
                                                   L"LD X0 (* never closed AND X9\n"
                                                   L"AND X1 (* a *) OR X2\n"
                                                   L"   \t\n"
                                                   L"OUT Y0 *) \n");
  // A comment left open is cut at the end of its line, so AND X9 is lost while AND X1 on the next
  // line is read. A closed comment in mid-line drops what follows it on that line (OR X2), and a
  // lone *) is an ordinary token.
  EXPECT_EQ(result.tokens, (TokenList{"LD", "X0", "AND", "X1", "OUT", "Y0", "*)"}));
}

TEST(TokenListTest, ALongLineIsReadInPiecesOf255Characters) {
  TempFolder folder;
  // The first piece ends inside X12345: its first three characters end that piece, the rest
  // starts the next one.
  const std::wstring line = L"LD" + std::wstring(250, L' ') + L"X12345 OUT Y0\n";
  const test::Translation result = test::Translate(folder, line);
  // LD plus 250 spaces is 252 characters, so the first piece takes X12 to reach 255. Then 345
  // starts the next piece as a token of its own and fails as an unknown command.
  EXPECT_EQ(result.tokens, (TokenList{"LD", "X12", "345", "OUT", "Y0"}));
  EXPECT_NE(result.log.find(L"Не удалось найти команду 345.\n"), std::wstring::npos);
}

TEST(TokenListTest, ReadingAgainStartsFromTheBeginning) {
  TempFolder folder;
  LoadFiles files;
  TextFile* listing = files.Create(folder / "P.melsec");
  ASSERT_NE(listing, nullptr);
  listing->Write(L"LD X0\n");
  MelsecTranslator translator(files, test::ShippedMap());
  // A null log is accepted for reading, and no CreateOutput is needed either.
  translator.TakeInput(listing, nullptr);
  ASSERT_TRUE(translator.ReadListing());
  ASSERT_TRUE(translator.ReadListing());
  // The second read replaces the tokens rather than appending to them. The map is loaded together
  // with the listing, and the shipped map has eight records.
  EXPECT_EQ(translator.Tokens(), (TokenList{"LD", "X0"}));
  EXPECT_EQ(translator.Map().Records().size(), 8u);
}

TEST(TokenListTest, TimerPresetBelongsToTheOutButAPlainOutTakesOneToken) {
  TempFolder timer;
  // After OUT T3 the next token is taken as the timer's preset, even when it stands on another
  // line.
  const test::Translation withTimer = test::Translate(timer, L"OUT T3\nK10\n");
  EXPECT_TRUE(withTimer.translated);
  TempFolder output;
  const test::Translation withOutput = test::Translate(output, L"OUT Y3\nK10\n");
  EXPECT_FALSE(withOutput.translated);
  // OUT Y3 takes only Y3, so K10 is read as a command and fails, and that message is all of this
  // stage's log.
  EXPECT_EQ(test::Show(withOutput.log), "Не удалось найти команду K10.\n");
}

// ---------------------------------------------------------------------------------------------
// The failures of the stage.

TEST(StageFailureTest, NoListingMeansNoRead) {
  LoadFiles files;
  MelsecTranslator translator(files, test::ShippedMap());
  // TakeInput was never called, so there is no listing to read.
  EXPECT_FALSE(translator.ReadListing());
}

TEST(StageFailureTest, AMissingMapFailsTheReadAfterTheListingWasRead) {
  TempFolder folder;
  // The map path names a file that does not exist in the fresh folder.
  const test::Translation result = test::Translate(folder, L"LD X0\n", folder / "dummy.map");
  EXPECT_FALSE(result.read);
  // The tokens are read before the map is loaded, so they are present even though the read failed.
  EXPECT_EQ(result.tokens, (TokenList{"LD", "X0"}));
  EXPECT_EQ(result.source, L"") << "the source stays as CreateOutput left it";
  EXPECT_EQ(result.log, L"") << "nothing from this stage in the log";
}

TEST(StageFailureTest, AMapLineOfThreeTokensFailsACorrectListing) {
  TempFolder folder;
  // The second map line has three tokens, which fails the whole map and therefore the read.
  test::WriteBytes(folder / "dummy.map", "X0-X255 = X0 255\nY0-Y255 = Y0\n");
  const test::Translation result = test::Translate(folder, L"LD X0\n", folder / "dummy.map");
  EXPECT_FALSE(result.read);
  EXPECT_EQ(result.source, L"");
}

TEST(StageFailureTest, APresetWithoutKRecordFails) {
  TempFolder folder;
  test::WriteBytes(folder / "dummy.map", "X0-X255 = X0 255\nT0-T255 = T0 255\n");
  const test::Translation result = test::Translate(folder, L"LD X0 OUT T5 K10", folder / "dummy.map");
  ASSERT_TRUE(result.read);
  EXPECT_FALSE(result.translated);
  // Each log line starts with a four-digit number and a colon. The LD line shows its text, while
  // the OUT, whose K10 the map cannot give, gets an error line instead, and the summary counts one
  // error.
  EXPECT_EQ(test::Show(result.log),
            "0000:\t0000:\t\tpush\tx0\n"
            "0001:\tНеверный операнд в команде out\n"
            "___________________________\nОшибок - 1\tСтрок - 1\n\n");
}

TEST(StageFailureTest, TranslateNeedsTheSourceAndTheLog) {
  TempFolder folder;
  test::FixTime();
  LoadFiles files;
  TextFile* listing = files.Create(folder / "P.melsec");
  ASSERT_NE(listing, nullptr);
  listing->Write(L"END\n");
  {
    // The inner scope ends this translator before the second one is built over the same files.
    MelsecTranslator translator(files, test::ShippedMap());
    translator.TakeInput(listing, files.Create(folder / "P.log"));
    ASSERT_TRUE(translator.ReadListing());
    // CreateOutput was never called, so there is nowhere to write.
    EXPECT_FALSE(translator.Translate()) << "no source";
  }
  MelsecTranslator translator(files, test::ShippedMap());
  ASSERT_TRUE(translator.CreateOutput(folder / "P.melsec", folder / "P.dvp"));
  // This time the output exists but the log is null.
  translator.TakeInput(listing, nullptr);
  ASSERT_TRUE(translator.ReadListing());
  EXPECT_FALSE(translator.Translate()) << "no log";
  files.CloseAll();
  // CloseAll closes the unfinished output, and because nothing was written whole, no P.vma
  // appears.
  EXPECT_FALSE(std::filesystem::exists(folder / "P.vma")) << "a source that was never finished never appears";
}

// ---------------------------------------------------------------------------------------------
// The output file.

TEST(CreateOutputTest, NamesTheSourceAfterTheListing) {
  TempFolder folder;
  LoadFiles files;
  MelsecTranslator translator(files, test::ShippedMap());
  ASSERT_TRUE(translator.CreateOutput(folder / "P.melsec", folder / "P.dvp"));
  // The source takes the listing's name with .vma in place of .melsec, in the listing's folder.
  EXPECT_EQ(translator.OutputName(), folder / "P.vma");
  ASSERT_NE(translator.Output(), nullptr);
  EXPECT_EQ(translator.Output()->Name(), folder / "P.vma");
  EXPECT_FALSE(std::filesystem::exists(folder / "P.vma")) << "it appears once it is written whole";
}

TEST(CreateOutputTest, NeverEmptiesTheDroppedFile) {
  TempFolder folder;
  test::WriteBytes(folder / "P.vma", "the dropped program");
  LoadFiles files;
  MelsecTranslator translator(files, test::ShippedMap());
  ASSERT_TRUE(translator.CreateOutput(folder / "P.melsec", folder / "P.vma"));
  // When the name would be the dropped file's own, a further .vma is appended, so the dropped file
  // keeps its bytes.
  EXPECT_EQ(translator.OutputName(), folder / "P.vma.vma");
  EXPECT_EQ(test::ReadBytes(folder / "P.vma"), "the dropped program");
}

TEST(CreateOutputTest, ASecondCallReplacesTheFirstOutput) {
  TempFolder folder;
  test::FixTime();
  LoadFiles files;
  TextFile* listing = files.Create(folder / "Q.melsec");
  TextFile* log = files.Create(folder / "Q.log");
  ASSERT_TRUE(listing != nullptr && log != nullptr);
  listing->Write(L"END\n");
  MelsecTranslator translator(files, test::ShippedMap());
  ASSERT_TRUE(translator.CreateOutput(folder / "P.melsec", folder / "P.dvp"));
  // The second call replaces the first output, and the translation below writes only Q.vma.
  ASSERT_TRUE(translator.CreateOutput(folder / "Q.melsec", folder / "Q.dvp"));
  EXPECT_EQ(translator.OutputName(), folder / "Q.vma");
  translator.TakeInput(listing, log);
  ASSERT_TRUE(translator.ReadListing());
  ASSERT_TRUE(translator.Translate());
  files.CloseAll();
  // After CloseAll, only the output that was written whole exists.
  EXPECT_FALSE(std::filesystem::exists(folder / "P.vma")) << "the first output, never written, never appears";
  EXPECT_EQ(test::ReadLoadText(folder / "Q.vma"), test::kHeader + L"\tret\n");
}

TEST(CreateOutputTest, FailsWhereNoFileCanBeCreated) {
  TempFolder folder;
  LoadFiles files;
  MelsecTranslator translator(files, test::ShippedMap());
  ASSERT_TRUE(translator.CreateOutput(folder / "P.melsec", folder / "P.dvp"));
  EXPECT_FALSE(translator.CreateOutput(folder / "missing" / "P.melsec", folder / "missing" / "P.dvp"));
  EXPECT_EQ(translator.Output(), nullptr);
  // A failed call leaves neither the earlier output nor its name in place.
  EXPECT_TRUE(translator.OutputName().empty());
}

// ---------------------------------------------------------------------------------------------
// The log numbering.

TEST(LogNumberingTest, NumbersOf10000AndMoreKeepAllTheirDigits) {
  TempFolder folder;
  std::wstring listing;
  // There are 10001 END commands, so the last one is number 10000.
  for (int i = 0; i < 10001; ++i) listing += L"END\n";
  const test::Translation result = test::Translate(folder, listing);
  ASSERT_TRUE(result.translated);
  // Numbers below 10000 are four digits wide and 10000 keeps all five, and the summary counts all
  // 10001.
  const std::wstring tail = L"9999:\t9999:\t\tret\n10000:\t10000:\t\tret\n"
                            L"___________________________\nОшибок - 0\tСтрок - 10001\n\n";
  ASSERT_GE(result.log.size(), tail.size());
  EXPECT_EQ(test::Show(result.log.substr(result.log.size() - tail.size())), test::Show(tail));
}

// ---------------------------------------------------------------------------------------------
// Every translation starts its marker cells and labels afresh.

TEST(TranslationStateTest, TheSameListingTranslatesTheSameEveryTime) {
  // Uses an MPS without an MPP, two pulses and an MC label, each of which takes a cell or a label
  // number.
  const std::wstring listing = L"LD X0 MPS AND X1 PLS M1 MC N0 PLF M2 MCR N0";
  TempFolder first;
  TempFolder second;
  const test::Translation once = test::Translate(first, listing);
  const test::Translation again = test::Translate(second, listing);
  ASSERT_TRUE(once.translated);
  // MPS takes m1022, PLS M1 takes m1000 and PLF M2 takes m999, and MC N0 uses _N0. The dup before
  // jz is written because the PLF after the MC still uses the result, while the PLF before MCR
  // gets none.
  EXPECT_EQ(test::Show(once.body),
            "\tpush\tx0\n\tdup\n\tpop\tm1022\n\tpush\tx1\n\tand\n"
            "\tdup\n\tpop\tm1000\n\tpushr\tm1000\n\tpop\tm1\n"
            "\tdup\n\tjz\t_N0\n"
            "\tpop\tm999\n\tpushf\tm999\n\tpop\tm2\n"
            "_N0:\tnop\n");
  // A second run in another folder writes the same source, so the cells and label numbers start
  // afresh for each translation.
  EXPECT_EQ(again.source, once.source) << "an MPS without MPP, pulses and a used label do not carry over";
}

// ---------------------------------------------------------------------------------------------
// A command met again writes the text it wrote before only where nothing else could change it.

TEST(RememberedTextTest, ARepeatedCommandWritesWhatItsOwnPlaceAsks) {
  // Each pair of lines holds one command twice; what follows it, the case of its operand or its
  // other operands differ between the two.
  const std::wstring listing =
      L"LD X1\nOUT Y1\nAND X2\nOUT Y2\n"       // an output whose next command takes the result
      L"LD X1\nOUT Y1\nLD X3\nOUT Y2\n"        // the same output, the next command taking none
      L"LD x1\nSET M5\nANI X2\nSET M5\nLD X4\n"   // the same the other way round
      L"OUT T1 K10\nLD X5\nOUT T1 K20\nLD X6\n"  // a timer's preset is its own
      L"OUT C2 K7\nLD X7\nOUT C3 K7\n"
      L"LD T1\nLD T1\nORI X2\nORI X2\n";
  TempFolder folder;
  const test::Translation result = test::Translate(folder, listing);
  ASSERT_TRUE(result.translated);
  // The first OUT Y1 gets a dup because AND follows, and the second gets none because LD follows;
  // SET M5 goes the other way round. Each timer writes its own preset, 10 and then 20, and C2 and
  // C3 give t130 and t131. LD x1 in lower case writes the same as LD X1, and ORI X2 twice writes
  // its full text twice.
  EXPECT_EQ(test::Show(result.body),
            "\tpush\tx1\n\tdup\n\tpop\ty1\n\tpush\tx2\n\tand\n\tpop\ty2\n"
            "\tpush\tx1\n\tpop\ty1\n\tpush\tx3\n\tpop\ty2\n"
            "\tpush\tx1\n\tdup\n\tset\tm5\n\tpush\tx2\n\tnot\n\tand\n\tset\tm5\n\tpush\tx4\n"
            "\tpop\ttx1\n\tpush\t10\n\ttmr\t1\n\tpush\tx5\n\tpop\ttx1\n\tpush\t20\n\ttmr\t1\n\tpush\tx6\n"
            "\tpop\ttx130\n\tpush\t7\n\tcnt\t130\n\tpush\tx7\n\tpop\ttx131\n\tpush\t7\n\tcnt\t131\n"
            "\tpush\tty1\n\tpush\tty1\n\tpush\tx2\n\tnot\n\tor\n\tpush\tx2\n\tnot\n\tor\n");
}

// SET T1 is refused both times, and X999 is beyond the shipped X range of 0 to 255 both times,
// which makes four refusals.
TEST(RememberedTextTest, ACommandThatFailedFailsAgainWhereverItStands) {
  // Setting a timer is refused, and an operand the map refuses is refused, every time.
  const std::wstring listing = L"LD X1\nSET T1\nLD X2\nSET T1\nLD X999\nOUT Y1\nLD X999\n";
  TempFolder folder;
  const test::Translation result = test::Translate(folder, listing);
  EXPECT_FALSE(result.translated);
  std::size_t refused = 0;
  // Each search starts one past the last match, so every occurrence is counted once.
  for (std::size_t at = result.log.find(L"Неверный операнд"); at != std::wstring::npos;
       at = result.log.find(L"Неверный операнд", at + 1)) {
    ++refused;
  }
  EXPECT_EQ(refused, 4u) << test::Show(result.log);
}

// ---------------------------------------------------------------------------------------------
// Where the device map is found, and what the shipped map gives the program.

class MapLookupTest : public testing::Test {
 protected:
  // Translates `listing` with the map the translator finds by itself, run in `folder`.
  test::Translation TranslateIn(const TempFolder& folder, const std::wstring& listing) {
    // The current directory is changed for the rest of this call. Because files is declared after
    // the guard, it is destroyed first, while relative names still resolve in the folder.
    test::FixTime();
    test::Translation result;
    CurrentDirectoryGuard guard(folder.Path());
    LoadFiles files;
    TextFile* log = files.Create("P.log");
    TextFile* melsec = files.Create("P.melsec");
    EXPECT_TRUE(log != nullptr && melsec != nullptr);
    if (log == nullptr || melsec == nullptr) return result;
    melsec->Write(listing);
    // The translator is built without a map path, so it looks for the map by itself.
    MelsecTranslator translator(files);
    EXPECT_TRUE(translator.CreateOutput("P.melsec", "P.dvp"));
    translator.TakeInput(melsec, log);
    result.read = translator.ReadListing();
    if (result.read) result.translated = translator.Translate();
    // The source becomes readable under its name only after the files are closed.
    files.CloseAll();
    result.source = std::filesystem::exists("P.vma") ? test::ReadLoadText("P.vma") : std::wstring();
    // The header has a fixed length once the time is fixed, and the min keeps substr valid when no
    // source was written.
    result.body = result.source.substr(std::min(result.source.size(), test::kHeader.size()));
    return result;
  }

  using CurrentDirectoryGuard = test::CurrentDirectory;
};

TEST_F(MapLookupTest, TheCurrentDirectoryComesFirst) {
  TempFolder folder;
  // X1 maps as 1 - 0 + 100 = 101, which shows that this map was used rather than the shipped one.
  test::WriteBytes(folder / "dummy.map", "X0-X9 = Y100 200\n");
  const test::Translation result = TranslateIn(folder, L"LD X1");
  ASSERT_TRUE(result.read);
  EXPECT_EQ(test::Show(result.body), "\tpush\ty101\n");
}

TEST_F(MapLookupTest, ThenTheMapBesideTheProgram) {
  // The build puts the shipped map beside the programs, the tests included.
  TempFolder folder;
  // No map lies in the folder, so the one beside the executable is used: S3 gives m515, and C0
  // with its preset gives tx128.
  const test::Translation result = TranslateIn(folder, L"LD S3 OUT C0 K7");
  ASSERT_TRUE(result.read) << "no dummy.map beside " << ExecutableDirectory();
  EXPECT_EQ(test::Show(result.body), "\tpush\tm515\n\tpop\ttx128\n\tpush\t7\n\tcnt\t128\n");
}

struct ShippedCase {
  const char* operand;
  const char* text;  // null: refused
};

std::ostream& operator<<(std::ostream& out, const ShippedCase& c) {
  return out << c.operand << " -> " << (c.text == nullptr ? "refused" : c.text);
}

class ShippedMapTest : public testing::TestWithParam<ShippedCase> {
 protected:
  // The shipped map is loaded once and shared by every case of the suite, then freed after the
  // last case.
  static void SetUpTestSuite() {
    map_ = new DeviceMap;
    ASSERT_TRUE(map_->Open(test::ShippedMap()));
    ASSERT_TRUE(map_->LoadDeviceMap());
  }
  static void TearDownTestSuite() {
    delete map_;
    map_ = nullptr;
  }
  static DeviceMap* map_;
};

DeviceMap* ShippedMapTest::map_ = nullptr;

TEST_P(ShippedMapTest, GivesEachDeviceItsCellsAndRefusesTheRest) {
  std::string token = GetParam().operand;
  std::string text;
  // MapOperand appends the mapped text to text and reports whether the operand is in the map.
  const bool mapped = MapOperand(token, *map_, text);
  if (GetParam().text == nullptr) {
    // On an unexpected mapping, the text it produced is shown.
    EXPECT_FALSE(mapped) << test::Show(text);
  } else {
    ASSERT_TRUE(mapped);
    EXPECT_EQ(test::Show(text), test::Show(GetParam().text));
  }
}

// Inputs and outputs as themselves (x, y up to 255); markers m0 to m511 and step relays m512 to
// m767, which keeps m768 and above for the pulse cells (m1000 downward) and the stack cells
// (m1022 downward); timers t0 to t127 and counters after them, t128 to t255; master-control
// levels as bare numbers; presets as plain numbers.
INSTANTIATE_TEST_SUITE_P(
    Devices, ShippedMapTest,
    testing::Values(ShippedCase{"X0", "x0"}, ShippedCase{"X255", "x255"}, ShippedCase{"X256", nullptr},
                    ShippedCase{"Y0", "y0"}, ShippedCase{"Y255", "y255"}, ShippedCase{"Y256", nullptr},
                    ShippedCase{"M0", "m0"}, ShippedCase{"M511", "m511"}, ShippedCase{"M512", nullptr},
                    ShippedCase{"M1000", nullptr}, ShippedCase{"S0", "m512"}, ShippedCase{"S255", "m767"},
                    ShippedCase{"S256", nullptr}, ShippedCase{"T0", "t0"}, ShippedCase{"T127", "t127"},
                    ShippedCase{"T128", nullptr}, ShippedCase{"C0", "t128"}, ShippedCase{"C126", "t254"},
                    ShippedCase{"C127", nullptr},
                    ShippedCase{"C128", nullptr}, ShippedCase{"N0", "0"}, ShippedCase{"N1023", "1023"},
                    ShippedCase{"N1024", nullptr}, ShippedCase{"K0", "0"}, ShippedCase{"K65535", "65535"},
                    ShippedCase{"D0", nullptr}));

}  // namespace
}  // namespace quillon
