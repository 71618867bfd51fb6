#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "MelsecCommandTable.h"
#include "MelsecTestSupport.h"

namespace quillon {
namespace {

struct Keyword {
  const wchar_t* name;
  const std::type_info& type;
  bool usesResult;
  std::size_t operandTokens;  // for a device that is no timer or counter
};

const std::vector<Keyword>& Keywords() {
  static const std::vector<Keyword> keywords = {
      {L"ld", typeid(MelsecCommandLD), false, 1},     {L"ldi", typeid(MelsecCommandLDI), false, 1},
      {L"ldp", typeid(MelsecCommandLDP), false, 1},   {L"ldf", typeid(MelsecCommandLDF), false, 1},
      {L"and", typeid(MelsecCommandAND), true, 1},    {L"ani", typeid(MelsecCommandANI), true, 1},
      {L"andp", typeid(MelsecCommandANDP), true, 1},  {L"andf", typeid(MelsecCommandANDF), true, 1},
      {L"anb", typeid(MelsecCommandANB), true, 0},    {L"or", typeid(MelsecCommandOR), true, 1},
      {L"ori", typeid(MelsecCommandORI), true, 1},    {L"orp", typeid(MelsecCommandORP), true, 1},
      {L"orf", typeid(MelsecCommandORF), true, 1},    {L"orb", typeid(MelsecCommandORB), true, 0},
      {L"mps", typeid(MelsecCommandMPS), true, 0},    {L"mrd", typeid(MelsecCommandMRD), false, 0},
      {L"mpp", typeid(MelsecCommandMPP), false, 0},   {L"mc", typeid(MelsecCommandMC), true, 1},
      {L"mcr", typeid(MelsecCommandMCR), false, 1},   {L"inv", typeid(MelsecCommandINV), true, 0},
      {L"end", typeid(MelsecCommandEND), false, 0},   {L"out", typeid(MelsecCommandOUT), true, 1},
      {L"set", typeid(MelsecCommandSET), true, 1},    {L"rst", typeid(MelsecCommandRST), true, 1},
      {L"pls", typeid(MelsecCommandPLS), true, 1},    {L"plf", typeid(MelsecCommandPLF), true, 1},
  };
  return keywords;
}

class CommandTableTest : public testing::Test {
 protected:
  DeviceMap map_;
  TranslationState state_;
  MelsecCommandTable table_{&map_, &state_};
};

TEST_F(CommandTableTest, PrototypesAreSortedByName) {
  std::vector<std::wstring> names;
  for (const auto& prototype : table_.Prototypes()) names.push_back(prototype->Name());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"anb", L"and", L"andf", L"andp", L"ani", L"end", L"inv",
                                              L"ld", L"ldf", L"ldi", L"ldp", L"mc", L"mcr", L"mpp",
                                              L"mps", L"mrd", L"or", L"orb", L"orf", L"ori", L"orp",
                                              L"out", L"plf", L"pls", L"rst", L"set"}));
}

TEST_F(CommandTableTest, EveryKeywordIsFoundInAnyCase) {
  for (const Keyword& keyword : Keywords()) {
    std::wstring upper = keyword.name;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(c - L'a' + L'A');
    std::wstring mixed = keyword.name;
    mixed[0] = upper[0];
    for (const std::wstring& token : {std::wstring(keyword.name), upper, mixed}) {
      std::unique_ptr<MelsecCommand> command = table_.Lookup(token);
      ASSERT_NE(command, nullptr) << test::Show(token);
      const MelsecCommand& found = *command;
      EXPECT_EQ(typeid(found), keyword.type) << test::Show(token);
      EXPECT_EQ(command->Name(), keyword.name);
      EXPECT_EQ(command->UsesResult(), keyword.usesResult) << test::Show(token);
      EXPECT_EQ(command->Next(), nullptr);
    }
  }
}

TEST_F(CommandTableTest, EachCommandTakesItsOperandTokens) {
  for (const Keyword& keyword : Keywords()) {
    TokenList tokens = {keyword.name, L"Y1", L"K5"};
    std::unique_ptr<MelsecCommand> command = table_.Lookup(keyword.name);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->TakeOperands(tokens, 1), keyword.operandTokens) << test::Show(keyword.name);
    if (keyword.operandTokens == 1) {
      ASSERT_NE(command->Operand(), nullptr);
      EXPECT_EQ(command->Operand(), &tokens[1]) << "the operand is the entry of the token list";
    } else {
      EXPECT_EQ(command->Operand(), nullptr);
    }
  }
}

TEST_F(CommandTableTest, UnknownTokensAreNotFound) {
  for (const wchar_t* token : {L"nop", L"NOP", L"l", L"lda", L"outx", L"", L"z", L"K10", L"ld "}) {
    EXPECT_EQ(table_.Lookup(token), nullptr) << test::Show(token);
  }
}

TEST_F(CommandTableTest, EveryLookupIsANewCommand) {
  std::unique_ptr<MelsecCommand> first = table_.Lookup(L"LD");
  std::unique_ptr<MelsecCommand> second = table_.Lookup(L"ld");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  for (const auto& prototype : table_.Prototypes()) EXPECT_NE(prototype.get(), first.get());
}

TEST_F(CommandTableTest, OutTellsTimersAndCountersByTheirLetter) {
  struct Case {
    const wchar_t* device;
    int kind;
    std::size_t taken;
  };
  for (const Case& c : {Case{L"Y0", MelsecCommandOUT::kOutput, 1}, Case{L"T5", MelsecCommandOUT::kTimer, 2},
                        Case{L"t5", MelsecCommandOUT::kTimer, 2}, Case{L"C5", MelsecCommandOUT::kCounter, 2},
                        Case{L"M3", MelsecCommandOUT::kOutput, 1}}) {
    TokenList tokens = {L"OUT", c.device, L"K10"};
    std::unique_ptr<MelsecCommand> command = table_.Lookup(L"OUT");
    auto* out = dynamic_cast<MelsecCommandOUT*>(command.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->TakeOperands(tokens, 1), c.taken) << test::Show(c.device);
    EXPECT_EQ(out->Kind(), c.kind) << test::Show(c.device);
    EXPECT_EQ(tokens[1], LowerCase(std::wstring_view(c.device))) << "the device token is lowered in place";
    // A clone copies the kind and the bound operand.
    std::unique_ptr<MelsecCommand> copy = out->Clone();
    auto* copied = dynamic_cast<MelsecCommandOUT*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Kind(), c.kind);
    EXPECT_EQ(copied->Operand(), &tokens[1]);
  }
}

TEST_F(CommandTableTest, AnOperandPastTheEndOfTheListIsMissing) {
  TokenList tokens = {L"LD"};
  std::unique_ptr<MelsecCommand> command = table_.Lookup(L"LD");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->TakeOperands(tokens, 1), 1u);
  EXPECT_EQ(command->Operand(), nullptr);
  std::wstring text;
  EXPECT_FALSE(command->Generate(text));
}

}  // namespace
}  // namespace quillon
