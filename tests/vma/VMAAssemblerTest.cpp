// The VMA assembler: reading the source, the two passes, the code file and the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "LoadFiles.h"
#include "TestFiles.h"
#include "VMAAssembler.h"
#include "WideText.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::Cp1251CrLf;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The folder of the fixture sources and their expected code files and logs comes from the
// VMA_TEST_DATA macro.
const fs::path kData = VMA_TEST_DATA;

// What the earlier stages left in the log; the assembler appends after it.
const char* const kEarlierLines = "___________________________\nОшибок - 0\tСтрок - 11\n\n";

// read and assembled hold the results of ReadSource and Assemble, which are recorded separately
// because Assemble runs even when reading fails.
struct Outcome {
  bool read = false;
  bool assembled = false;
  std::string code;  // the bytes of the code file
  std::string log;   // the bytes the assembler added to the log
};

// Runs the assembler stage on a VMAsm source file as the load does: the code file is created
// beside the source, the log already holds the earlier stages' lines.
Outcome AssembleFile(const TempFolder& folder, const std::string& sourceBytes) {
  // The source is written as raw bytes, so cases can feed CRLF line ends, a missing final line end
  // or CP1251 text.
  const fs::path source = folder / "P.vma";
  WriteBytes(source, sourceBytes);
  Outcome outcome;
  {
    // The files and the assembler live in this scope, and CloseAll runs before the scope ends. As
    // a result, every file is closed before its bytes are read back below.
    LoadFiles files;
    VMAAssembler assembler(files);
    TextFile* log = files.Create(folder / "P.log");
    EXPECT_NE(log, nullptr);
    // The earlier stages' lines go in first, so the test can check that the assembler appends
    // after them and leaves them unchanged.
    log->Write(FromUtf8(kEarlierLines));
    // The dropped file is named P.dvp, and the code file must be named after the source, as P.vmc.
    EXPECT_TRUE(assembler.CreateCodeFile(source, folder / "P.dvp"));
    EXPECT_EQ(assembler.CodeFileName(), folder / "P.vmc");
    // The order matters: TakeInput hands over the source stream and the log, then ReadSource fills
    // the token list that Assemble works through.
    assembler.TakeInput(files.OpenForReading(source), log);
    outcome.read = assembler.ReadSource();
    outcome.assembled = assembler.Assemble();
    files.CloseAll();
  }
  outcome.code = ReadBytes(folder / "P.vmc");
  const std::string log = ReadBytes(folder / "P.log");
  // The log's head must be the earlier lines in CP1251 with CRLF ends. If the log is shorter than
  // that text, std::min makes substr start at the log's end and yield an empty string rather than
  // throw.
  const std::string earlier = Cp1251CrLf(kEarlierLines);
  EXPECT_EQ(log.substr(0, earlier.size()), earlier);
  outcome.log = log.substr(std::min(earlier.size(), log.size()));
  return outcome;
}

// name picks name.vma, name.vmc and name.log under kData; assembles is the result Assemble must
// return.
struct FixtureCase {
  const char* name;
  bool assembles;
};

std::ostream& operator<<(std::ostream& out, const FixtureCase& c) { return out << c.name; }

class AssemblerFixture : public ::testing::TestWithParam<FixtureCase> {};

// The code file and the log section, byte for byte.
TEST_P(AssemblerFixture, WritesCodeFileAndLogSection) {
  // ReadSource must succeed for every fixture, even those that fail to assemble. The code file and
  // log section must then match the expected files exactly.
  const FixtureCase& c = GetParam();
  TempFolder folder;
  const std::string name = c.name;
  const Outcome outcome = AssembleFile(folder, ReadBytes(kData / (name + ".vma")));
  EXPECT_TRUE(outcome.read);
  EXPECT_EQ(outcome.assembled, c.assembles);
  EXPECT_EQ(outcome.code, ReadBytes(kData / (name + ".vmc")));
  EXPECT_EQ(outcome.log, ReadBytes(kData / (name + ".log")));
}

// The "errors" and "unknown" sources must make Assemble fail; the other three must assemble.
INSTANTIATE_TEST_SUITE_P(Sources, AssemblerFixture,
                         ::testing::Values(FixtureCase{"program", true}, FixtureCase{"layout", true},
                                           FixtureCase{"errors", false},
                                           FixtureCase{"unknown", false},
                                           FixtureCase{"comments", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// code and log are written with "\n" line ends, and the log in UTF-8. Cp1251CrLf turns them into
// the bytes the assembler writes before they are compared.
struct SourceCase {
  const char* title;
  const char* source;
  bool assembles;
  const char* code;  // as written, "\n" for each line end
  const char* log;   // UTF-8, "\n" for each line end
};

std::ostream& operator<<(std::ostream& out, const SourceCase& c) { return out << c.title; }

class AssemblerSource : public ::testing::TestWithParam<SourceCase> {};

// The code file and log section are compared byte for byte with the case's text converted to
// CP1251 and CRLF.
TEST_P(AssemblerSource, WritesCodeFileAndLogSection) {
  const SourceCase& c = GetParam();
  TempFolder folder;
  const Outcome outcome = AssembleFile(folder, c.source);
  EXPECT_TRUE(outcome.read);
  EXPECT_EQ(outcome.assembled, c.assembles);
  EXPECT_EQ(outcome.code, Cp1251CrLf(c.code));
  EXPECT_EQ(outcome.log, Cp1251CrLf(c.log));
}

// In the first case, push x0 takes 2 bytes at address 0, pop y0 takes 2 at address 2, and ret
// takes 1 at address 4, giving "Байт - 5". A failed instruction takes a number but no address or
// bytes: in RepeatedInstructionsEncodeAlike, instruction 0004 sits at 0010, the next two fail, and
// 0007 sits at 0013. When a mnemonic is unknown, the log holds only the "not found" lines, with no
// summary and no code.
INSTANTIATE_TEST_SUITE_P(
    Sources, AssemblerSource,
    ::testing::Values(
        SourceCase{"ListingOfThreeInstructions", "push x0\npop y0\nret\n", true,
                   "0x80 0x00\n0xD0 0x00\n0x77\n",
                   "0000:\t0000:\t0x80 0x00 \n0001:\t0002:\t0xD0 0x00 \n0002:\t0004:\t0x77 \n"
                   "___________________________\nОшибок - 0\tБайт - 5\n\n"},
        SourceCase{"NoLineEndAtTheEnd", "push 5\r\npop y0\r\nret", true,
                   "0x8C 0x00 0x05\n0xD0 0x00\n0x77\n",
                   "0000:\t0000:\t0x8C 0x00 0x05 \n0001:\t0003:\t0xD0 0x00 \n0002:\t0005:\t0x77 \n"
                   "___________________________\nОшибок - 0\tБайт - 6\n\n"},
        SourceCase{"EmptySource", "", true, "",
                   "___________________________\nОшибок - 0\tБайт - 0\n\n"},
        SourceCase{"EndsWithALabel", "jmp end\nnop\nend:\n", true, "0xF0 0x00 0x04\n0x00\n",
                   "0000:\t0000:\t0xF0 0x00 0x04 \n0001:\t0003:\t0x00 \n"
                   "___________________________\nОшибок - 0\tБайт - 4\n\n"},
        SourceCase{"EndsWithAnInstructionWithoutOperand", "push x0 not", true,
                   "0x80 0x00\n0x08\n",
                   "0000:\t0000:\t0x80 0x00 \n0001:\t0002:\t0x08 \n"
                   "___________________________\nОшибок - 0\tБайт - 3\n\n"},
        SourceCase{"LastTokenIsAJumpWithoutLabel", "nop jmp", false, "0x00\n",
                   "0000:\t0000:\t0x00 \n0001:\tНеверный операнд в команде jmp\n"
                   "___________________________\nОшибок - 1\tБайт - 1\n\n"},
        SourceCase{"LastTokenIsATimerWithoutOperand", "tmr", false, "",
                   "0000:\tНеверный операнд в команде tmr\n"
                   "___________________________\nОшибок - 1\tБайт - 0\n\n"},
        SourceCase{"LastTokenIsPushAfterAnEmptyLabel", ":\npush", false, "",
                   "0000:\tНеверный операнд в команде push\n"
                   "___________________________\nОшибок - 1\tБайт - 0\n\n"},
        SourceCase{"UnknownMnemonicSkipsTheSecondPass", "foo x0\npush", false, "",
                   "Не удалось найти команду foo.\nНе удалось найти команду x0.\n"},
        SourceCase{"ForwardReferenceAndDuplicateLabel",
                   "jz L\nL: nop\nL: ret\njnz L", true, "0xF1 0x00 0x03\n0x00\n0x77\n0xF2 0x00 0x03\n",
                   "0000:\t0000:\t0xF1 0x00 0x03 \n0001:\t0003:\t0x00 \n0002:\t0004:\t0x77 \n"
                   "0003:\t0005:\t0xF2 0x00 0x03 \n"
                   "___________________________\nОшибок - 0\tБайт - 8\n\n"},
        // The same instruction again and again: a jump before and after its label is defined, an
        // operand out of range, one too long to pack, and the same operand with other mnemonics.
        SourceCase{"RepeatedInstructionsEncodeAlike",
                   "jmp L\npush x1\nL: push x1\njmp L\njmp L\npush m2000\npush m2000\n"
                   "push 0x000005\npush 0x000005\npop y1\nset y1\nnot\nnot",
                   false,
                   "0xF0 0x00 0x05\n0x80 0x01\n0x80 0x01\n0xF0 0x00 0x05\n0xF0 0x00 0x05\n"
                   "0x8C 0x00 0x05\n0x8C 0x00 0x05\n0xD0 0x01\n0xDE 0x01\n0x08\n0x08\n",
                   "0000:\t0000:\t0xF0 0x00 0x05 \n0001:\t0003:\t0x80 0x01 \n0002:\t0005:\t0x80 0x01 \n"
                   "0003:\t0007:\t0xF0 0x00 0x05 \n0004:\t0010:\t0xF0 0x00 0x05 \n"
                   "0005:\tНеверный операнд в команде push\n0006:\tНеверный операнд в команде push\n"
                   "0007:\t0013:\t0x8C 0x00 0x05 \n0008:\t0016:\t0x8C 0x00 0x05 \n"
                   "0009:\t0019:\t0xD0 0x01 \n0010:\t0021:\t0xDE 0x01 \n"
                   "0011:\t0023:\t0x08 \n0012:\t0024:\t0x08 \n"
                   "___________________________\nОшибок - 2\tБайт - 25\n\n"},
        // Tokens are looked at a word at a time: tokens of seven bytes, the longest that pack,
        // of eight and more, labels whose colon stands in the word or past it, a label named as a
        // mnemonic, and unknown mnemonics of either length.
        SourceCase{"TokensAroundAWord",
                   "jmp nop\njmp far_away\npush 0x00001\npush 0x000001\nnop:\nfar_away:\nab:cd ret\njmp ab\n"
                   "pushpop x1\npushpops x1\nret",
                   false, "",
                   "Не удалось найти команду pushpop.\nНе удалось найти команду x1.\n"
                   "Не удалось найти команду pushpops.\nНе удалось найти команду x1.\n"},
        SourceCase{"TokensAroundAWordAssembled",
                   "jmp nop\njmp far_away\npush 0x00001\npush 0x000001\nnop:\nfar_away:\nab:cd ret\njmp ab\nret",
                   true, "0xF0 0x00 0x0C\n0xF0 0x00 0x0C\n0x8C 0x00 0x01\n0x8C 0x00 0x01\n0x77\n0xF0 0x00 0x0C\n0x77\n",
                   "0000:\t0000:\t0xF0 0x00 0x0C \n0001:\t0003:\t0xF0 0x00 0x0C \n0002:\t0006:\t0x8C 0x00 0x01 \n"
                   "0003:\t0009:\t0x8C 0x00 0x01 \n0004:\t0012:\t0x77 \n0005:\t0013:\t0xF0 0x00 0x0C \n"
                   "0006:\t0016:\t0x77 \n"
                   "___________________________\nОшибок - 0\tБайт - 17\n\n"},
        SourceCase{"LabelsAreCaseSensitive", "jmp l\nL:", false, "",
                   "0000:\tНеверный операнд в команде jmp\n"
                   "___________________________\nОшибок - 1\tБайт - 0\n\n"}),
    [](const auto& info) { return std::string(info.param.title); });

// Jumps take nearly as many bytes of code as of their tokens: the first pass's record holds one
// entry for each, as many as the token text can hold, and keeps what it held.
TEST(AssemblerRecord, GrowsPastItsFirstRoom) {
  // The label L is at address 0, so every jump encodes the operand bytes 0x00 0x00.
  TempFolder folder;
  std::string source = "L:\n";
  std::string code;
  // 300 jumps of 3 bytes each make 900 bytes of code from only 301 lines of source.
  for (int i = 0; i < 300; ++i) {
    source += i % 2 == 0 ? "jz L\n" : "jnz L\n";
    code += i % 2 == 0 ? "0xF1 0x00 0x00\n" : "0xF2 0x00 0x00\n";
  }
  const Outcome outcome = AssembleFile(folder, source);
  ASSERT_TRUE(outcome.assembled);
  EXPECT_EQ(outcome.code, Cp1251CrLf(code));
}

// This test checks that numbers and addresses are printed in full past 9999, as in the tail below.
TEST(AssemblerNumbers, GrowPastFourDigits) {
  TempFolder folder;
  std::string source;
  // 10001 one-byte nops make the last instruction number 10000 at address 10000.
  for (int i = 0; i < 10001; ++i) source += "nop\n";
  const Outcome outcome = AssembleFile(folder, source);
  ASSERT_TRUE(outcome.assembled);
  const std::string tail = Cp1251CrLf(
      "9999:\t9999:\t0x00 \n10000:\t10000:\t0x00 \n"
      "___________________________\nОшибок - 0\tБайт - 10001\n\n");
  // Only the tail is compared, so the first 9999 listed lines are not spelled out here.
  ASSERT_GE(outcome.log.size(), tail.size());
  EXPECT_EQ(outcome.log.substr(outcome.log.size() - tail.size()), tail);
}

// tokens is the list ReadSource must leave, in source order across lines.
struct TokenCase {
  const char* title;
  std::string source;
  std::vector<std::string> tokens;
};

std::ostream& operator<<(std::ostream& out, const TokenCase& c) { return out << c.title; }

class ReadSourceTokens : public ::testing::TestWithParam<TokenCase> {};

// Only reading is tested, so no log is given and the tokens come straight from Tokens().
TEST_P(ReadSourceTokens, SplitsTheSourceIntoOneTokenList) {
  const TokenCase& c = GetParam();
  TempFolder folder;
  WriteBytes(folder / "P.vma", c.source);
  LoadFiles files;
  VMAAssembler assembler(files);
  assembler.TakeInput(files.OpenForReading(folder / "P.vma"), nullptr);
  ASSERT_TRUE(assembler.ReadSource());
  EXPECT_EQ(assembler.Tokens(), c.tokens);
}

// A semicolon cuts the rest of its line even inside a token, and a colon does not split a token.
// The long line is read in 255-character pieces: "nop" plus 250 blanks is 253 characters, so the
// first piece ends after "pu" and the token push comes out as "pu" and "sh".
INSTANTIATE_TEST_SUITE_P(
    Sources, ReadSourceTokens,
    ::testing::Values(
        TokenCase{"TabsAndComment", "\tpush\tx0 ; first input\r\n", {"push", "x0"}},
        TokenCase{"OperandOnTheNextLine", "push\n\n  x0\n", {"push", "x0"}},
        TokenCase{"RunsOfBlanksAndTabs", "  a  b\t \tc  \n", {"a", "b", "c"}},
        TokenCase{"CommentLines", ";only\n   ; indented\n\t\n", {}},
        TokenCase{"CutAtTheFirstSemicolon", "a;b;c\n", {"a"}},
        TokenCase{"LabelGluedToMnemonic", "_N1:nop\n", {"_N1:nop"}},
        TokenCase{"NoFinalLineEnd", "ret", {"ret"}},
        TokenCase{"CyrillicComment", Cp1251CrLf("nop ; сброс\n"), {"nop"}},
        TokenCase{"LongLineReadIn255CharacterPieces",
                  "nop" + std::string(250, ' ') + "push x0\n",
                  {"nop", "pu", "sh", "x0"}}),
    [](const auto& info) { return std::string(info.param.title); });

// ReadSource must rewind the stream it was given and start a new token list. The second call
// therefore yields the three tokens once, not twice.
TEST(ReadSource, RewindsAStreamJustWrittenAndEmptiesTheTokenList) {
  TempFolder folder;
  LoadFiles files;
  TextFile* source = files.Create(folder / "P.vma");
  ASSERT_NE(source, nullptr);
  // After this write the stream is at its end, so reading it without a rewind would find nothing.
  source->Write(L"\tpush\tx0\n\tret\n");  // left at its end, as the MELSEC stage leaves it
  VMAAssembler assembler(files);
  assembler.TakeInput(source, nullptr);
  ASSERT_TRUE(assembler.ReadSource());
  ASSERT_TRUE(assembler.ReadSource());
  EXPECT_EQ(assembler.Tokens(), (std::vector<std::string>{"push", "x0", "ret"}));
}

// TakeInput is never called, so the assembler has no stream to read.
TEST(ReadSource, FailsWithoutASource) {
  LoadFiles files;
  VMAAssembler assembler(files);
  EXPECT_FALSE(assembler.ReadSource());
}

TEST(Assemble, KeepsTheFirstDefinitionOfEachLabel) {
  TempFolder folder;
  // Trace: start is at 0 and push x0 takes 2 bytes, so later is at 2; the repeated start there is
  // ignored. jz later takes 3 bytes, so end is at 5; the second later is ignored.
  WriteBytes(folder / "P.vma", "start:\npush x0\nlater: start: jz later\nlater:\nend:ret\n");
  LoadFiles files;
  VMAAssembler assembler(files);
  ASSERT_TRUE(assembler.CreateCodeFile(folder / "P.vma", folder / "P.dvp"));
  assembler.TakeInput(files.OpenForReading(folder / "P.vma"), files.Create(folder / "P.log"));
  ASSERT_TRUE(assembler.ReadSource());
  EXPECT_TRUE(assembler.Assemble());
  // Links holds one entry per label, in the order of first definition.
  const auto& links = assembler.Labels().Links();
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].label, "start");
  EXPECT_EQ(links[0].address, 0);
  EXPECT_EQ(links[1].label, "later");
  EXPECT_EQ(links[1].address, 2);
  EXPECT_EQ(links[2].label, "end");  // "end:ret" defines end and loses the ret
  EXPECT_EQ(links[2].address, 5);
}

// Assemble needs both a code file and a log, and it fails when either is missing.
TEST(Assemble, WritesNothingWithoutCodeFileOrLog) {
  TempFolder folder;
  WriteBytes(folder / "P.vma", "push x0\n");
  {
    LoadFiles files;
    VMAAssembler assembler(files);
    assembler.TakeInput(files.OpenForReading(folder / "P.vma"), files.Create(folder / "P.log"));
    ASSERT_TRUE(assembler.ReadSource());
    // Without a code file nothing is written, so the log stays empty.
    EXPECT_FALSE(assembler.Assemble());  // no code file
  }
  EXPECT_EQ(ReadBytes(folder / "P.log"), "");
  {
    LoadFiles files;
    VMAAssembler assembler(files);
    ASSERT_TRUE(assembler.CreateCodeFile(folder / "P.vma", folder / "P.dvp"));
    assembler.TakeInput(files.OpenForReading(folder / "P.vma"), nullptr);
    ASSERT_TRUE(assembler.ReadSource());
    EXPECT_FALSE(assembler.Assemble());  // no log
  }
  // Without a log the code file is never written whole, so P.vmc does not appear.
  EXPECT_FALSE(fs::exists(folder / "P.vmc"));
}

// source and dropped are the names given to CreateCodeFile, and code is the name the code file
// must get.
struct NameCase {
  const char* title;
  const char* source;
  const char* dropped;
  const char* code;
};

TEST(CreateCodeFile, NamesTheCodeFileAfterTheSource) {
  const NameCase cases[] = {
      {"extension replaced", "P.vma", "P.dvp", "P.vmc"},
      {"extension appended", "P", "Q.dvp", "P.vmc"},
      {"dots in folder names do not count", "dir.x/P", "Q.dvp", "dir.x/P.vmc"},
      {"never the dropped file", "P.vma", "P.vmc", "P.vmc.vmc"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    // The folder "dir.x" exists so the case with a dot in a folder name can create its file there.
    fs::create_directories(folder / "dir.x");
    WriteBytes(folder / c.dropped, "dropped");
    LoadFiles files;
    VMAAssembler assembler(files);
    ASSERT_TRUE(assembler.CreateCodeFile(folder / c.source, folder / c.dropped));
    EXPECT_EQ(assembler.CodeFileName(), folder / c.code);
    ASSERT_NE(assembler.CodeFile(), nullptr);
    EXPECT_EQ(assembler.CodeFile()->Name(), folder / c.code);
    // The file must not exist on disk right after creation.
    EXPECT_FALSE(fs::exists(folder / c.code)) << "it appears once it is written whole";
    files.CloseAll();
    // The dropped file must keep its bytes even when the code file's name starts from it.
    EXPECT_EQ(ReadBytes(folder / c.dropped), "dropped");
  }
}

// A code file that is closed before it was written whole never replaces the one under its name.
TEST(CreateCodeFile, CreatingAgainClosesTheFirstAndLeavesItsNameAlone) {
  // An older P.vmc exists; the test checks that an unfinished replacement never overwrites it.
  TempFolder folder;
  WriteBytes(folder / "P.vmc", "old contents");
  LoadFiles files;
  VMAAssembler assembler(files);
  ASSERT_TRUE(assembler.CreateCodeFile(folder / "P.vma", folder / "P.dvp"));
  assembler.CodeFile()->Write(L"0x77\n");  // still buffered
  // The second CreateCodeFile closes the first file while its write is still buffered. P.vmc
  // therefore keeps its old contents, and the new name follows Q.vma.
  ASSERT_TRUE(assembler.CreateCodeFile(folder / "Q.vma", folder / "P.dvp"));
  EXPECT_EQ(ReadBytes(folder / "P.vmc"), "old contents");
  EXPECT_EQ(assembler.CodeFileName(), folder / "Q.vmc");
  assembler.CodeFile()->Write(L"0x00\n");
  // Creating again drops the unfinished Q.vmc too. After CloseAll only the old P.vmc is left in
  // the folder.
  ASSERT_TRUE(assembler.CreateCodeFile(folder / "Q.vma", folder / "P.dvp"));
  files.CloseAll();
  EXPECT_FALSE(fs::exists(folder / "Q.vmc"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
      << "no temporary file stays";
}

// The first call succeeds, so the check below shows that a failing later call also clears the code
// file and its name.
TEST(CreateCodeFile, FailsWhereNoFileCanBeCreated) {
  TempFolder folder;
  LoadFiles files;
  VMAAssembler assembler(files);
  ASSERT_TRUE(assembler.CreateCodeFile(folder / "P.vma", folder / "P.dvp"));
  // The folder "missing" does not exist, so no file can be created in it.
  EXPECT_FALSE(assembler.CreateCodeFile(folder / "missing" / "P.vma", folder / "P.dvp"));
  EXPECT_EQ(assembler.CodeFile(), nullptr);
  EXPECT_TRUE(assembler.CodeFileName().empty());
}

}  // namespace
}  // namespace quillon
