// What a stage hands over in memory is what the next stage would read from the file: every text
// handed over is read back as the file would hold it, piece by piece and cut by the same rule,
// and the two must agree; a text the reader would not take plain is never handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TextFile.h"
#include "TokenHandOver.h"
#include "TokenList.h"
#include "Tokens.h"

namespace quillon {
namespace {

// The file's bytes for text whose lines end in "\n" or "\r\n": CR LF either way.
std::string AsFileHolds(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
    bytes += text[i];
  }
  return bytes;
}

// The tokens the reader of the file makes of it, as the MELSEC stage and the assembler read.
TokenList ReadBack(std::string_view text, const TokenRule& rule) {
  const auto file = TextFile::FromBytes(AsFileHolds(text), "T");
  TokenList tokens;
  std::string_view piece;
  std::string room;
  while (file->ReadLine(piece, room)) ForEachToken(piece, rule, [&](std::string_view token) { tokens.push_back(token); });
  return tokens;
}

TokenList FromTokenText(std::string_view text) {
  TokenList tokens;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    tokens.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return tokens;
}

struct HandOverCase {
  const char* name;
  std::vector<std::string> writes;  // handed over one after the other
  bool handedOver;                  // false: the reader must read the file
};

void PrintTo(const HandOverCase& c, std::ostream* out) { *out << c.name; }

class TokenHandOverTest : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(TokenHandOverTest, HandsOverWhatTheReaderReadsOrNothing) {
  for (const TokenRule* rule : {&kListingRule, &kSourceRule}) {
    std::string all;
    TokenHandOver<TokenList> list(*rule);
    TokenHandOver<std::string> text(*rule);
    list.Start();
    text.Start();
    for (const std::string& write : GetParam().writes) {
      all += write;
      list.TakeLines(write);
      text.TakeLines(write);
    }
    list.Finish();
    text.Finish();
    const std::optional<TokenList> listed = list.Take();
    const std::optional<std::string> texted = text.Take();
    ASSERT_EQ(listed.has_value(), GetParam().handedOver);
    ASSERT_EQ(texted.has_value(), GetParam().handedOver);
    if (!listed) continue;
    const TokenList read = ReadBack(all, *rule);
    EXPECT_EQ(*listed, read);
    EXPECT_EQ(FromTokenText(*texted), read);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TokenHandOverTest,
    ::testing::Values(
        HandOverCase{"Empty", {}, true},
        HandOverCase{"GeneratedSource", {"\tpush\tx1\n\tdup\n", "\tpop\tm1022\n", "_N0:\tnop\n"}, true},
        HandOverCase{"ListingEntriesWithCrLf", {"LD\tX129\r\n", "OUT\tC1\r\n\tK35\r\n", "ANB\r\n"}, true},
        HandOverCase{"BlanksAndEmptyLines", {"  ld   x0  \n\n\t\n", " out\t y0\t\n"}, true},
        // Comment marks: each rule cuts its own, and takes the other's as a token's bytes.
        HandOverCase{"Comments", {"LD X0 (* a comment *)\n", "(* alone *)\n", "push x1 ; and ; more\n", "a(b c;d\n"},
                     true},
        HandOverCase{"LineOfTheLongestPiece", {std::string(254, 'a') + "\n"}, true},
        HandOverCase{"LineTooLongForOnePiece", {"ld x0\n", std::string(255, 'a') + "\n"}, false},
        HandOverCase{"CarriageReturnInsideALine", {"ld x0\n", "ld\rx0\n"}, false},
        HandOverCase{"CarriageReturnsBeforeALineEnd", {"ld x0\r\r\n"}, false},
        HandOverCase{"UnassignedByte", {"ld x\x98\n"}, false},
        HandOverCase{"TextEndsInsideALine", {"ld x0\nout", " y0\n"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Puts `tokens` into the room the hand-over makes for a writer of a listing that writes the
// tokens of its lines itself: each token, its end and where it ends.
void PutTokens(TokenHandOver<TokenList>& handOver, std::span<const std::string_view> tokens) {
  std::size_t bytes = 0;
  for (std::string_view token : tokens) bytes += token.size() + 1;
  TokenHandOver<TokenList>::ListRoom room = handOver.TokenListRoom(bytes, tokens.size());
  ASSERT_NE(room.text, nullptr);
  for (std::string_view token : tokens) {
    room.text = PutText(room.text, token);
    *room.ends++ = static_cast<std::uint32_t>(room.text - room.base);
    *room.text++ = TokenList::kTokenEnd;
  }
  handOver.TokenListTo(room);
}

TEST(TokenHandOverTest, HandsOverTheTokensAWriterGives) {
  TokenHandOver<TokenList> handOver(kListingRule);
  EXPECT_EQ(handOver.TokenListRoom(8, 2).text, nullptr) << "not started";
  handOver.Start();
  handOver.TakeLines("(* header *)\n\n");
  const std::string_view entry[] = {"OUT", "C1", "K35"};
  PutTokens(handOver, entry);
  handOver.TakeLines("LD\tX0\r\n");
  handOver.Finish();
  EXPECT_EQ(handOver.Take(), (TokenList{"OUT", "C1", "K35", "LD", "X0"}));
}

// A writer that cuts its lines itself puts their tokens into the room the hand-over makes, a
// block's worth and more at a time; what it could not cut gives the hand-over up.
TEST(TokenHandOverTest, HandsOverTheTokensAWriterPutsIntoItsRoom) {
  TokenHandOver<std::string> handOver(kSourceRule);
  EXPECT_EQ(handOver.TokenRoom(8), nullptr) << "not started";
  handOver.Start();
  handOver.TakeLines("; header\n\n");
  std::string all;
  for (int i = 0; i < 20000; ++i) {
    const std::string tokens = "push\nx" + std::to_string(i) + "\n";
    char* room = handOver.TokenRoom(tokens.size() + 9);
    ASSERT_NE(room, nullptr);
    handOver.TokensTo(PutText(room, tokens));
    all += tokens;
  }
  handOver.TakeLines("\tret\n");
  handOver.Finish();
  EXPECT_EQ(handOver.Take(), all + "ret\n");

  handOver.Start();
  handOver.TokensTo(PutText(handOver.TokenRoom(16), "not\n"));
  handOver.TokensTo(nullptr);
  EXPECT_EQ(handOver.TokenRoom(8), nullptr) << "given up";
  handOver.Finish();
  EXPECT_FALSE(handOver.Take());
}

// Tokens of many lengths put into rooms far beyond what Start made, a few at a time: the
// buffers grow under the writer, and every token is handed over whole and alone.
TEST(TokenHandOverTest, HandsOverTokensPutIntoRoomsBeyondWhatStartMade) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::string_view> given;
  for (int i = 0; i < 20000; ++i) {
    const std::size_t length = 1 + static_cast<std::size_t>(i) % 20;
    given.push_back(std::string_view(text).substr(length, length));
  }
  TokenHandOver<TokenList> handOver(kListingRule);
  handOver.Start(64);
  for (std::size_t at = 0; at < given.size(); at += 3) {
    PutTokens(handOver, std::span(given).subspan(at, std::min<std::size_t>(3, given.size() - at)));
  }
  handOver.Finish();
  const std::optional<TokenList> taken = handOver.Take();
  ASSERT_TRUE(taken.has_value());
  ASSERT_EQ(taken->size(), given.size());
  for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ((*taken)[i], given[i]) << i;
}

// Only a file the writer finished is handed over, once; a new start forgets what was given up.
TEST(TokenHandOverTest, HandsOverOnlyAFinishedFileAndOnlyOnce) {
  TokenHandOver<std::string> handOver(kSourceRule);
  EXPECT_FALSE(handOver.Take());
  handOver.Start();
  handOver.TakeLines("\tret\n");
  EXPECT_FALSE(handOver.Take()) << "unfinished";
  handOver.Start();
  handOver.TakeLines("\tnot\n");
  handOver.Finish();
  EXPECT_EQ(handOver.Take(), "not\n");
  EXPECT_FALSE(handOver.Take()) << "taken already";
  handOver.Start();
  handOver.TakeLines("x\ry\n");
  handOver.Finish();
  EXPECT_FALSE(handOver.Take()) << "given up";
  handOver.Start();
  handOver.TakeLines("\tand\n");
  handOver.Finish();
  EXPECT_EQ(handOver.Take(), "and\n");
}

// A file of many blocks: the token text grows without losing what it held, past the room the
// writer expected as well.
TEST(TokenHandOverTest, ALargeFileComesOverWhole) {
  TokenHandOver<TokenList> list(kListingRule);
  TokenHandOver<std::string> text(kSourceRule);
  list.Start(100);
  text.Start();
  std::string all;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "\tpush\tx" + std::to_string(i) + "\n";
    all += line;
    list.TakeLines(line);
    text.TakeLines(line);
  }
  list.Finish();
  text.Finish();
  const TokenList read = ReadBack(all, kListingRule);
  EXPECT_EQ(list.Take(), read);
  EXPECT_EQ(FromTokenText(*text.Take()), read);
}

}  // namespace
}  // namespace quillon
