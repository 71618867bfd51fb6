// The tokenizer's two walks, the one that hands out views (ForEachToken) and the one that copies
// the tokens as it cuts them (PutTokens), against the rule they both stand for: trim the line,
// cut it at the first comment mark, split it at runs of separators.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Tokens.h"

namespace quillon {
namespace {

struct Rule {
  const char* name;
  const char* trimmed;
  const char* comment;
  const char* separators;
};

// The rules of the load's formats (listing, source, device map), and one with a longer mark.
const Rule kRules[] = {
    {"Listing", " \t\r\n", "(*", " \t"},
    {"Source", " \t\n", ";", " \t"},
    {"DeviceMap", "", "", " \t-=\r\n"},
    {"LongMark", " \n", "(*)", " "},
};

std::vector<std::string> ByTheRule(std::string_view line, const Rule& rule) {
  return SplitTokens(CutComment(TrimLine(line, ByteSet(rule.trimmed)), rule.comment), rule.separators);
}

std::vector<std::string> ByViews(std::string_view line, const TokenRule& rule) {
  std::vector<std::string> tokens;
  ForEachToken(line, rule, [&](std::string_view token) { tokens.emplace_back(token); });
  return tokens;
}

std::vector<std::string> ByCopy(std::string_view line, const TokenRule& rule) {
  std::string out(line.size() + 1, '#');
  out.resize(static_cast<std::size_t>(PutTokens(out.data(), line, rule, '\n') - out.data()));
  std::vector<std::string> tokens;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "every token is followed by its end";
    if (end == std::string::npos) break;
    tokens.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return tokens;
}

void ExpectSameCut(const std::string& line, const Rule& rule) {
  const TokenRule tokenRule(rule.trimmed, rule.comment, rule.separators);
  const std::vector<std::string> expected = ByTheRule(line, rule);
  EXPECT_EQ(ByViews(line, tokenRule), expected) << rule.name << ": \"" << line << '"';
  EXPECT_EQ(ByCopy(line, tokenRule), expected) << rule.name << ": \"" << line << '"';
}

// Comment marks where a token begins or ends, in the middle of one, cut in two, or only begun.
const char* const kEdgeLines[] = {
    "", " ", "\n", "a", " a b ", "a\tb\r\n", "(*", "(*a", "a(*", "a (*b", "a(* b", "(* a *) b", "a(", "a(\n",
    "a (", "(a", "( *a", "*(a", "((*a", "(**", "a((*b", "a(()*b", ";", ";a", "a;", "a ;b", "a;b;c", ";;", "a;\n",
    "a -b", "a-=b", "-a-", "(*)", "a(*)b", "a(*b)", "(*(*)", "a(*(*)b", " \t a(*)", "a\r", "\ra", "a\rb",
};

TEST(TokenizerTest, BothWalksCutTheEdgeCasesAsTheRuleSays) {
  for (const Rule& rule : kRules) {
    for (const char* line : kEdgeLines) ExpectSameCut(line, rule);
  }
}

TEST(TokenizerTest, BothWalksCutRandomLinesAsTheRuleSays) {
  // Bytes of every kind the rules name, Cyrillic and the unassigned byte of the code page; a line
  // end only last, as the text files hand lines out.
  const std::string alphabet = std::string("ab9 \t\t  (((***;;;-=\r") + "\xC0\xFF\x98";
  std::mt19937 random(1214);
  for (int round = 0; round < 20000; ++round) {
    std::string line(random() % 24, ' ');
    for (char& c : line) c = alphabet[random() % alphabet.size()];
    if (random() % 3 == 0) line += random() % 2 == 0 ? "\n" : "\r\n";
    for (const Rule& rule : kRules) ExpectSameCut(line, rule);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace quillon
