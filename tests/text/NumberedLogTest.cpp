// The numbered log's lines as the load's logs carry them: the running number as "%04d", a
// step's lines numbered on their own, and the text copied with the files' line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "NumberedLog.h"
#include "TestFiles.h"
#include "TextFile.h"
#include "Tokens.h"

namespace quillon {
namespace {

struct LinesCase {
  const char* name;
  const char* text;
  const char* log;   // after the step's number "0000"
  const char* copy;
  int numbered;
};

// Empty lines are copied, never numbered; a text without its last line end is copied without one.
const LinesCase kLines[] = {
    {"OneLine", "\tpush\tx0\n", ":\t0007:\t\tpush\tx0\r\n", "\tpush\tx0\r\n", 1},
    {"SeveralLines", "\tdup\n\tpop\tm1\n", ":\t0007:\t\tdup\r\n\t0008:\t\tpop\tm1\r\n", "\tdup\r\n\tpop\tm1\r\n", 2},
    {"EmptyLinesAreNotNumbered", "\n\ta\n\n", ":\t0007:\t\ta\r\n", "\r\n\ta\r\n\r\n", 1},
    {"NoLastLineEnd", "a", ":\t0007:\ta\r\n", "a", 1},
    {"NoText", "", ":", "", 0},
    // Lines are copied a word at a time: lines ending right before, at and after a word's end,
    // lines of several words, and a last line without its line end in the text's last word.
    {"LinesAroundAWord", "1234567\n12345678\n123456789\n\n12345678901234567\nabcdefghi",
     ":\t0007:\t1234567\r\n\t0008:\t12345678\r\n\t0009:\t123456789\r\n\t0010:\t12345678901234567\r\n"
     "\t0011:\tabcdefghi\r\n",
     "1234567\r\n12345678\r\n123456789\r\n\r\n12345678901234567\r\nabcdefghi", 5},
};

class NumberedLinesTest : public ::testing::TestWithParam<LinesCase> {
 protected:
  test::TempFolder folder_;
};

TEST_P(NumberedLinesTest, NumbersTheLinesAndCopiesTheText) {
  const LinesCase& c = GetParam();
  auto log = TextFile::Open(folder_ / "a.log", TextFile::Mode::Create);
  auto copy = TextFile::Open(folder_ / "a.vma", TextFile::Mode::Create);
  ASSERT_TRUE(log && copy);
  NumberedLog numbered(*log);
  DecimalCounter lines(4);
  for (int i = 0; i < 7; ++i) lines.Advance();
  EXPECT_EQ(numbered.WriteNumberedLines(c.text, lines, *copy), c.numbered);
  std::string next = std::to_string(7 + c.numbered);
  next.insert(0, 4 - next.size(), '0');
  EXPECT_EQ(lines.Text(), next);
  log.reset();
  copy.reset();
  EXPECT_EQ(test::ReadBytes(folder_ / "a.log"), std::string("0000") + c.log);
  EXPECT_EQ(test::ReadBytes(folder_ / "a.vma"), c.copy);
}

INSTANTIATE_TEST_SUITE_P(Steps, NumberedLinesTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// The tokens the assembler cuts from the copy, as a token text: each followed by a line feed.
std::string ReadTokens(std::string_view text) {
  std::string tokens;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    ForEachToken(text.substr(at, end - at), kSourceRule, [&](std::string_view token) {
      tokens += token;
      tokens += '\n';
    });
    at = end + 1;
  }
  return tokens;
}

struct TokensCase {
  const char* name;
  std::string text;
  bool cut;  // false: the walk leaves the tokens to the reader of the copy
};

void PrintTo(const TokensCase& c, std::ostream* out) { *out << c.name; }

class NumberedTokensTest : public ::testing::TestWithParam<TokensCase> {
 protected:
  test::TempFolder folder_;
};

// The walk that numbers and copies generated lines cuts their tokens as the reader of the copy
// would, and writes the log and the copy as the walk without tokens does; so does the walk of
// steps over a text it may read past the end of, whatever the bytes past the end are, for a
// text that ends with a line end as a step's does.
TEST_P(NumberedTokensTest, CutsTheTokensTheReaderCutsFromTheCopy) {
  const TokensCase& c = GetParam();
  enum Walk { kWithoutTokens, kTokens, kSlack };
  const bool stepText = !c.text.empty() && c.text.back() == '\n';
  std::string log[3], copied[3];
  for (const Walk walk : {kWithoutTokens, kTokens, kSlack}) {
    if (walk == kSlack && !stepText) continue;
    auto logFile = TextFile::Open(folder_ / "a.log", TextFile::Mode::Create);
    auto copy = TextFile::Open(folder_ / "a.vma", TextFile::Mode::Create);
    ASSERT_TRUE(logFile && copy);
    NumberedLog numbered(*logFile);
    DecimalCounter lines(4);
    if (walk == kWithoutTokens) {
      numbered.WriteNumberedLines(c.text, lines, *copy);
    } else {
      // Marks after the room the tokens may take show a write beyond it.
      const std::size_t room = c.text.size() + (walk == kSlack ? 1 + SlackText::kSlack + 1 : 9);
      std::string tokenText(room + 8, '#');
      char* tokens = tokenText.data();
      if (walk == kSlack) {
        // Line ends and tabs past the step would end a line or a token that read them.
        std::string buffer = c.text + NumberedLog::kStepEnd + std::string(SlackText::kSlack, '\n');
        for (std::size_t i = c.text.size() + 1; i < buffer.size(); i += 2) buffer[i] = '\t';
        numbered.WriteNumberedSteps(SlackText{std::string_view(buffer.data(), c.text.size() + 1)}, lines, *copy, tokens);
      } else {
        numbered.WriteNumberedLines(c.text, lines, *copy, tokens);
      }
      EXPECT_EQ(tokenText.substr(room), "########");
      if (c.cut) {
        ASSERT_NE(tokens, nullptr);
        EXPECT_EQ(std::string_view(tokenText.data(), static_cast<std::size_t>(tokens - tokenText.data())),
                  ReadTokens(c.text));
      } else {
        EXPECT_EQ(tokens, nullptr);
      }
    }
    logFile.reset();
    copy.reset();
    log[walk] = test::ReadBytes(folder_ / "a.log");
    copied[walk] = test::ReadBytes(folder_ / "a.vma");
  }
  for (const Walk walk : {kTokens, kSlack}) {
    if (walk == kSlack && !stepText) continue;
    EXPECT_EQ(log[walk], log[kWithoutTokens]);
    EXPECT_EQ(copied[walk], copied[kWithoutTokens]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumberedTokensTest,
    ::testing::Values(
        TokensCase{"OneLine", "\tpush\tx0\n", true},
        TokensCase{"ALabel", "_N0_1:\tnop\n", true},
        TokensCase{"LinesOfACommand", "\tdup\n\tpop\ttx129\n\tpush\t35\n\tcnt\t129\n", true},
        // Tabs and line ends before, at and after a word's end, and lines of several words.
        TokensCase{"TabsAroundAWord", "\t123456\t8\n\t1234567\t9\n1234567\t12345678\t1\n\tabcdefghijklmnopq\tr\n", true},
        // Lines ending right before, at and after two words' end, read two words at a time.
        TokensCase{"LinesAroundTwoWords",
                   "\t12345678901234\n\t123456789012345\n\t1234567890123456\n\t12345678\t0123456\t8\n\tor\n", true},
        TokensCase{"ShortLastLine", "\tpush\tx1\n\tor\n", true},
        TokensCase{"EmptyLines", "\n\tand\n\n", true},
        TokensCase{"LineOfTheLongestPiece", "\t" + std::string(253, 'a') + "\n", true},
        TokensCase{"LineTooLongForOnePiece", "\tnot\n\t" + std::string(254, 'a') + "\n", false},
        TokensCase{"TextEndsInsideALine", "\tnot\n\tpush", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A padded piece of any length its room holds is its text alone, whatever its room holds after.
TEST(NumberedLogTest, WritesAPaddedPieceAsItsText) {
  test::TempFolder folder;
  auto log = TextFile::Open(folder / "a.log", TextFile::Mode::Create);
  ASSERT_TRUE(log);
  NumberedLog numbered(*log);
  std::string expected;
  for (std::size_t length = 0; length <= PaddedText::kRoom; ++length, numbered.Next()) {
    std::string room(PaddedText::kRoom, '#');
    for (std::size_t i = 0; i < length; ++i) room[i] = static_cast<char>('a' + i % 26);
    numbered.WriteNumbered(":\t", PaddedText{std::string_view(room.data(), length)}, " \r\n");
    std::string number = std::to_string(length);
    number.insert(0, 4 - number.size(), '0');
    expected += number + ":\t" + room.substr(0, length) + " \r\n";
  }
  log.reset();
  EXPECT_EQ(test::ReadBytes(folder / "a.log"), expected);
}

TEST(NumberedLogTest, WritesThePiecesOfEveryStepAfterItsNumber) {
  test::TempFolder folder;
  auto log = TextFile::Open(folder / "a.log", TextFile::Mode::Create);
  ASSERT_TRUE(log);
  NumberedLog numbered(*log, 4);
  DecimalCounter address(4);
  for (int step = 0; step < 10001; ++step, numbered.Next()) {
    if (step == 2) {
      numbered.WriteNumbered();
      numbered.WriteMessage(L":\tНет\n");
      continue;
    }
    if (step < 3 || step >= 9999) numbered.WriteNumbered(":\t", address, ":\t", "0x00", " \r\n");
    address.Advance(3);
  }
  log.reset();
  EXPECT_EQ(test::ReadBytes(folder / "a.log"),
            "0000:\t0000:\t0x00 \r\n"
            "0001:\t0003:\t0x00 \r\n"
            "0002:\t\xCD\xE5\xF2\r\n"
            "9999:\t29994:\t0x00 \r\n"
            "10000:\t29997:\t0x00 \r\n");
}

// Steps written in one walk are written as each step alone followed by the step to the next
// number: the log, the copy, the line numbers and the tokens, across the tenth step (a carry)
// and with bytes past the last step that would end a line or a token if they were read.
TEST(NumberedStepsTest, WritesEveryStepAsItsOwnCallWould) {
  const std::vector<std::string> steps = {
      "\tpush\tx1\n", "\tdup\n\tpop\ty1\n", "", "_N0_1:\tnop\n", "\tpush\tx1234567890123\n\tor\n",
      "\tand\n",       "\tnot\n",                "\tpushr\tm1000\n\tpop\tm2\n", "\tor\n", "\tpush\tty12\n",
      "\tret\n"};
  test::TempFolder folder;
  std::string logs[2], copies[2], tokenTexts[2];
  int numbered[2] = {0, 0};
  for (const bool oneWalk : {false, true}) {
    auto log = TextFile::Open(folder / "a.log", TextFile::Mode::Create);
    auto copy = TextFile::Open(folder / "a.vma", TextFile::Mode::Create);
    ASSERT_TRUE(log && copy);
    NumberedLog writer(*log);
    DecimalCounter lines(4);
    for (int i = 0; i < 5; ++i) writer.Next();
    std::string room(4096, '#');
    char* tokens = room.data();
    if (oneWalk) {
      std::string buffer;
      for (const std::string& step : steps) buffer += step + NumberedLog::kStepEnd;
      const std::size_t size = buffer.size();
      buffer += std::string(SlackText::kSlack, '\n');
      numbered[1] = writer.WriteNumberedSteps(SlackText{std::string_view(buffer.data(), size)}, lines, *copy, tokens);
    } else {
      for (const std::string& step : steps) {
        numbered[0] += writer.WriteNumberedLines(step, lines, *copy, tokens);
        writer.Next();
      }
    }
    writer.WriteNumbered();  // the number after the last step
    ASSERT_NE(tokens, nullptr);
    tokenTexts[oneWalk] = room.substr(0, static_cast<std::size_t>(tokens - room.data()));
    log.reset();
    copy.reset();
    logs[oneWalk] = test::ReadBytes(folder / "a.log");
    copies[oneWalk] = test::ReadBytes(folder / "a.vma");
  }
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_EQ(copies[1], copies[0]);
  EXPECT_EQ(tokenTexts[1], tokenTexts[0]);
  EXPECT_EQ(numbered[1], numbered[0]);
  EXPECT_NE(logs[0].find("0014:\t0011:\t\tpush\tty12\r\n"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[0].substr(logs[0].size() - 6), "\r\n0016");
}

}  // namespace
}  // namespace quillon
