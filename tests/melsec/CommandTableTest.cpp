/*
 * Checks MelsecCommandTable, which maps a keyword token in any letter case to a new MelsecCommand,
 * never one of its sorted prototypes. TakeOperands binds each command's operand as a view into the
 * TokenList's own bytes rather than a copy. OUT also sorts its device into output, timer or
 * counter, taking one more token for timers and counters. The table is built over a DeviceMap and
 * TranslationState owned by the fixture, so both must outlive it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "MelsecCommandTable.h"
#include "MelsecTestSupport.h"

namespace quillon {
namespace {

// One row per keyword: the class Lookup must build, whether the command UsesResult, and how many
// tokens TakeOperands consumes.
struct Keyword {
  const char* name;
  const std::type_info& type;
  bool usesResult;
  std::size_t operandTokens;  // for a device that is no timer or counter
};

const std::vector<Keyword>& Keywords() {
  static const std::vector<Keyword> keywords = {
      {"ld", typeid(MelsecCommandLD), false, 1},     {"ldi", typeid(MelsecCommandLDI), false, 1},
      {"ldp", typeid(MelsecCommandLDP), false, 1},   {"ldf", typeid(MelsecCommandLDF), false, 1},
      {"and", typeid(MelsecCommandAND), true, 1},    {"ani", typeid(MelsecCommandANI), true, 1},
      {"andp", typeid(MelsecCommandANDP), true, 1},  {"andf", typeid(MelsecCommandANDF), true, 1},
      {"anb", typeid(MelsecCommandANB), true, 0},    {"or", typeid(MelsecCommandOR), true, 1},
      {"ori", typeid(MelsecCommandORI), true, 1},    {"orp", typeid(MelsecCommandORP), true, 1},
      {"orf", typeid(MelsecCommandORF), true, 1},    {"orb", typeid(MelsecCommandORB), true, 0},
      {"mps", typeid(MelsecCommandMPS), true, 0},    {"mrd", typeid(MelsecCommandMRD), false, 0},
      {"mpp", typeid(MelsecCommandMPP), false, 0},   {"mc", typeid(MelsecCommandMC), true, 1},
      {"mcr", typeid(MelsecCommandMCR), false, 1},   {"inv", typeid(MelsecCommandINV), true, 0},
      {"end", typeid(MelsecCommandEND), false, 0},   {"out", typeid(MelsecCommandOUT), true, 1},
      {"set", typeid(MelsecCommandSET), true, 1},    {"rst", typeid(MelsecCommandRST), true, 1},
      {"pls", typeid(MelsecCommandPLS), true, 1},    {"plf", typeid(MelsecCommandPLF), true, 1},
  };
  return keywords;
}

class CommandTableTest : public testing::Test {
 protected:
  DeviceMap map_;
  TranslationState state_;
  // Declared after map_ and state_ so both exist before the table takes their addresses.
  MelsecCommandTable table_{&map_, &state_};
};

TEST_F(CommandTableTest, PrototypesAreSortedByName) {
  std::vector<std::string> names;
  for (const auto& prototype : table_.Prototypes()) names.push_back(prototype->Name());
  // The order is byte order of the names, so anb comes before and because b sorts before d.
  EXPECT_EQ(names, (std::vector<std::string>{"anb", "and", "andf", "andp", "ani", "end", "inv",
                                             "ld", "ldf", "ldi", "ldp", "mc", "mcr", "mpp",
                                             "mps", "mrd", "or", "orb", "orf", "ori", "orp",
                                             "out", "plf", "pls", "rst", "set"}));
}

TEST_F(CommandTableTest, EveryKeywordIsFoundInAnyCase) {
  for (const Keyword& keyword : Keywords()) {
    std::string upper = keyword.name;
    // Every keyword is lowercase letters only, so shifting each by 'A' - 'a' uppercases it.
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    std::string mixed = keyword.name;
    mixed[0] = upper[0];
    for (const std::string& token : {std::string(keyword.name), upper, mixed}) {
      std::unique_ptr<MelsecCommand> command = table_.Lookup(token);
      ASSERT_NE(command, nullptr) << test::Show(token);
      const MelsecCommand& found = *command;
      EXPECT_EQ(typeid(found), keyword.type) << test::Show(token);
      EXPECT_EQ(command->Name(), keyword.name);
      EXPECT_EQ(command->UsesResult(), keyword.usesResult) << test::Show(token);
      // A looked-up command stands alone, linked to no next command.
      EXPECT_EQ(command->Next(), nullptr);
    }
  }
}

TEST_F(CommandTableTest, EachCommandTakesItsOperandTokens) {
  for (const Keyword& keyword : Keywords()) {
    TokenList tokens = {keyword.name, "Y1", "K5"};
    std::unique_ptr<MelsecCommand> command = table_.Lookup(keyword.name);
    ASSERT_NE(command, nullptr);
    // Operands start at index 1, after the keyword. Operand-free commands return 0 and bind
    // nothing.
    EXPECT_EQ(command->TakeOperands(tokens, 1), keyword.operandTokens) << test::Show(keyword.name);
    if (keyword.operandTokens == 1) {
      ASSERT_FALSE(command->Operand().empty());
      // Pointer equality proves the operand views the list's storage, so it is valid only while
      // tokens lives.
      EXPECT_EQ(command->Operand().data(), tokens.Bytes(1).data()) << "the operand is the entry of the token list";
    } else {
      EXPECT_TRUE(command->Operand().empty());
    }
  }
}

TEST_F(CommandTableTest, UnknownTokensAreNotFound) {
  // Lookup matches whole tokens only: a prefix, an extension, a trailing space, an empty token or
  // an operand-looking token all fail.
  for (const char* token : {"nop", "NOP", "l", "lda", "outx", "", "z", "K10", "ld "}) {
    EXPECT_EQ(table_.Lookup(token), nullptr) << test::Show(token);
  }
}

TEST_F(CommandTableTest, EveryLookupIsANewCommand) {
  std::unique_ptr<MelsecCommand> first = table_.Lookup("LD");
  std::unique_ptr<MelsecCommand> second = table_.Lookup("ld");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  for (const auto& prototype : table_.Prototypes()) EXPECT_NE(prototype.get(), first.get());
}

TEST_F(CommandTableTest, OutTellsTimersAndCountersByTheirLetter) {
  struct Case {
    const char* device;
    int kind;
    std::size_t taken;
  };
  // T or t and C make OUT a timer or counter, which also takes the constant token (2 tokens). Any
  // other letter, such as Y or M, is plain output taking 1.
  for (const Case& c : {Case{"Y0", MelsecCommandOUT::kOutput, 1}, Case{"T5", MelsecCommandOUT::kTimer, 2},
                        Case{"t5", MelsecCommandOUT::kTimer, 2}, Case{"C5", MelsecCommandOUT::kCounter, 2},
                        Case{"M3", MelsecCommandOUT::kOutput, 1}}) {
    TokenList tokens = {"OUT", c.device, "K10"};
    std::unique_ptr<MelsecCommand> command = table_.Lookup("OUT");
    auto* out = dynamic_cast<MelsecCommandOUT*>(command.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->TakeOperands(tokens, 1), c.taken) << test::Show(c.device);
    EXPECT_EQ(out->Kind(), c.kind) << test::Show(c.device);
    EXPECT_EQ(tokens[1], LowerCase(std::string_view(c.device))) << "the device token is lowered in place";
    // A clone copies the kind and the bound operand.
    std::unique_ptr<MelsecCommand> copy = out->Clone();
    auto* copied = dynamic_cast<MelsecCommandOUT*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Kind(), c.kind);
    // The clone views the same token bytes as the original rather than its own copy.
    EXPECT_EQ(copied->Operand().data(), tokens.Bytes(1).data());
  }
}

TEST_F(CommandTableTest, AnOperandPastTheEndOfTheListIsMissing) {
  TokenList tokens = {"LD"};
  std::unique_ptr<MelsecCommand> command = table_.Lookup("LD");
  ASSERT_NE(command, nullptr);
  // Index 1 is past the one-token list, yet one token is still counted. The operand binds empty,
  // and Generate then fails.
  EXPECT_EQ(command->TakeOperands(tokens, 1), 1u);
  EXPECT_TRUE(command->Operand().empty());
  std::string text;
  EXPECT_FALSE(command->Generate(text));
}

}  // namespace
}  // namespace quillon
