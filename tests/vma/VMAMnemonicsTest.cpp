// The table the assembler's first pass finds a mnemonic in: every mnemonic of the opcode table,
// at the place of its prototype in the command table, and no other token.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Opcodes.h"
#include "PackedName.h"
#include "VMACommandTable.h"
#include "VMALink.h"
#include "VMAMnemonics.h"

namespace quillon {
namespace {

TEST(VMAMnemonicsTest, FindsEveryMnemonicAtThePlaceOfItsPrototype) {
  VMALabelTable labels;
  VMACommandTable table(labels);
  const auto& prototypes = table.Prototypes();
  ASSERT_EQ(prototypes.size(), kOpCount - 1);
  for (std::size_t place = 0; place < prototypes.size(); ++place) {
    const std::string& name = prototypes[place]->Name();
    const VMAMnemonic* mnemonic = FindVMAMnemonic(PackedName(name));
    ASSERT_NE(mnemonic, nullptr) << name;
    EXPECT_EQ(mnemonic->packed, PackedName(name)) << name;
    EXPECT_EQ(mnemonic->place, static_cast<std::int32_t>(place)) << name;
    EXPECT_EQ(mnemonic->takesOperand, prototypes[place]->TakesOperand()) << name;
  }
}

// Tokens a byte away from a mnemonic (each byte changed, one more or one fewer, the case
// changed), operands, labels, and a token too long to pack (packed as 0).
TEST(VMAMnemonicsTest, FindsNoOtherToken) {
  std::set<std::string> mnemonics;
  for (std::size_t op = 1; op < kOpCount; ++op) mnemonics.emplace(MnemonicOf(static_cast<Op>(op)));
  std::set<std::string> others = {"", "x1", "m1022", "0", "0x0005", "l:", "push:", "ab:cd", "Push", "PUSH"};
  for (const std::string& mnemonic : mnemonics) {
    others.insert(mnemonic.substr(1));
    others.insert(mnemonic.substr(0, mnemonic.size() - 1));
    for (std::size_t at = 0; at <= mnemonic.size(); ++at) {
      for (char c = 'a'; c <= 'z'; ++c) {
        std::string changed = mnemonic;
        if (at < mnemonic.size()) changed[at] = c;
        others.insert(changed);
        others.insert(mnemonic.substr(0, at) + c + mnemonic.substr(at));
      }
    }
  }
  for (const std::string& token : others) {
    if (mnemonics.count(token) != 0) continue;
    EXPECT_EQ(FindVMAMnemonic(PackedName(token)), nullptr) << '"' << token << '"';
  }
  EXPECT_EQ(FindVMAMnemonic(0), nullptr);
}

}  // namespace
}  // namespace quillon
