/*
 * Checks the file names the load derives, with a table of cases for each function. RenameExtension
 * changes only the extension of the last path component. DerivedName chains the log, listing,
 * VMAsm source and code names off a dropped file, and never returns the dropped file's own path.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileName.h"

namespace quillon {
namespace {

struct RenameCase {
  const char* name;
  const char* extension;
  const char* expected;
};

class RenameExtensionTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameExtensionTest, ReplacesOrAppends) {
  const RenameCase& c = GetParam();
  EXPECT_EQ(RenameExtension(c.name, c.extension).string(), c.expected);
}

// Dots in folder names are left alone, and only the last of several extensions is replaced. A name
// without an extension gains one, and a bare trailing dot takes the new extension.
INSTANTIATE_TEST_SUITE_P(
    Names, RenameExtensionTest,
    ::testing::Values(RenameCase{"/home/u/P.dvp", ".log", "/home/u/P.log"},
                      RenameCase{"/home/u/P", ".melsec", "/home/u/P.melsec"},
                      RenameCase{"/home/u.v1/P", ".log", "/home/u.v1/P.log"},
                      RenameCase{"/home/u.v1/P.tar.dvp", ".vma", "/home/u.v1/P.tar.vma"},
                      RenameCase{"P.melsec", ".vma", "P.vma"},
                      RenameCase{"dir/P.", ".vmc", "dir/P.vmc"}));

struct DerivedCase {
  const char* dropped;
  const char* log;
  const char* listing;
  const char* source;
  const char* code;
};

class DerivedNameTest : public ::testing::TestWithParam<DerivedCase> {};

// The chain of names a load derives: log and listing from the dropped name, the VMAsm source
// from the listing, the code file from the source. None may be the dropped file itself.
TEST_P(DerivedNameTest, NeverNamesTheDroppedFile) {
  const DerivedCase& c = GetParam();
  const std::filesystem::path dropped = c.dropped;
  const auto log = DerivedName(dropped, ".log", dropped);
  const auto listing = DerivedName(dropped, ".melsec", dropped);
  const auto source = DerivedName(listing, ".vma", dropped);
  const auto code = DerivedName(source, ".vmc", dropped);
  EXPECT_EQ(log.string(), c.log);
  EXPECT_EQ(listing.string(), c.listing);
  EXPECT_EQ(source.string(), c.source);
  EXPECT_EQ(code.string(), c.code);
  for (const auto& derived : {log, listing, source, code}) EXPECT_NE(derived, dropped);
}

// Where the derived name would be the dropped file, the new extension is appended instead, so
// d/P.log gives d/P.log.log. Each later name is derived from the one before it, so a dropped
// d/P.melsec passes its doubled listing name on to d/P.melsec.vma and d/P.melsec.vmc.
INSTANTIATE_TEST_SUITE_P(
    Drops, DerivedNameTest,
    ::testing::Values(DerivedCase{"d/P.dvp", "d/P.log", "d/P.melsec", "d/P.vma", "d/P.vmc"},
                      DerivedCase{"d/P", "d/P.log", "d/P.melsec", "d/P.vma", "d/P.vmc"},
                      DerivedCase{"d/P.log", "d/P.log.log", "d/P.melsec", "d/P.vma", "d/P.vmc"},
                      DerivedCase{"d/P.melsec", "d/P.log", "d/P.melsec.melsec", "d/P.melsec.vma",
                                  "d/P.melsec.vmc"},
                      DerivedCase{"d/P.vma", "d/P.log", "d/P.melsec", "d/P.vma.vma", "d/P.vma.vmc"},
                      DerivedCase{"d/P.vmc", "d/P.log", "d/P.melsec", "d/P.vma", "d/P.vmc.vmc"}));

}  // namespace
}  // namespace quillon
