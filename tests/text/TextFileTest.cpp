#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Cp1251.h"
#include "FullDisk.h"
#include "LoadFiles.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "TextFile.h"
#include "TimeStamp.h"
#include "WideText.h"

namespace quillon {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  test::TempFolder folder_;
};

TEST_F(TextFileTest, WritesWindows1251WithCrLf) {
  auto file = TextFile::Open(folder_ / "a.log", TextFile::Mode::Create);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Write(L"Ошибок - 0\tЁё №\n\n"));
  EXPECT_TRUE(file->Write(L"€ ≠ 日\n"));  // the last two are outside the code page
  file.reset();
  EXPECT_EQ(test::ReadBytes(folder_ / "a.log"),
            "\xCE\xF8\xE8\xE1\xEE\xEA - 0\t\xA8\xB8 \xB9\r\n\r\n"
            "\x88 ? ?\r\n");
}

TEST_F(TextFileTest, EveryCodePageByteDecodesAndEncodesBack) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x98) continue;  // the one byte the code page leaves unassigned
    const wchar_t c = DecodeCp1251(static_cast<unsigned char>(byte));
    EXPECT_EQ(static_cast<unsigned char>(EncodeCp1251(c)), byte) << byte;
  }
  EXPECT_EQ(DecodeCp1251(static_cast<unsigned char>(0xC0)), L'А');
  EXPECT_EQ(DecodeCp1251(static_cast<unsigned char>(0xFF)), L'я');
}

TEST_F(TextFileTest, ReadsBackWhatWasWrittenAfterRewind) {
  LoadFiles files;
  TextFile* file = files.Create(folder_ / "x.melsec");
  ASSERT_NE(file, nullptr);
  file->Write(L"LD\tX0\nOUT\tY0\n");
  file->Rewind();
  std::wstring piece;
  ASSERT_TRUE(file->ReadLine(piece));
  EXPECT_EQ(piece, L"LD\tX0\n");
  ASSERT_TRUE(file->ReadLine(piece));
  EXPECT_EQ(piece, L"OUT\tY0\n");
  EXPECT_FALSE(file->ReadLine(piece));
}

TEST_F(TextFileTest, SplitsLinesIntoPiecesAndKeepsLoneCarriageReturns) {
  const std::string longLine(600, 'a');
  test::WriteBytes(folder_ / "in.txt", longLine + "\r\nb\rc\nlast\xC0");
  auto file = TextFile::Open(folder_ / "in.txt", TextFile::Mode::Read);
  ASSERT_TRUE(file);
  std::wstring piece;
  ASSERT_TRUE(file->ReadLine(piece));
  EXPECT_EQ(piece, std::wstring(255, L'a'));
  ASSERT_TRUE(file->ReadLine(piece));
  EXPECT_EQ(piece, std::wstring(255, L'a'));
  ASSERT_TRUE(file->ReadLine(piece));
  EXPECT_EQ(piece, std::wstring(90, L'a') + L"\n");
  ASSERT_TRUE(file->ReadLine(piece));
  EXPECT_EQ(piece, L"b\rc\n");
  ASSERT_TRUE(file->ReadLine(piece));
  EXPECT_EQ(piece, L"lastА");
  EXPECT_FALSE(file->ReadLine(piece));
}

TEST_F(TextFileTest, OpeningFailsWithoutFileOrFolder) {
  EXPECT_FALSE(TextFile::Open(folder_ / "missing.map", TextFile::Mode::Read));
  EXPECT_FALSE(TextFile::Open(folder_ / "no-such-folder" / "a.log", TextFile::Mode::Create));
  LoadFiles files;
  EXPECT_EQ(files.Create(folder_ / "no-such-folder" / "a.log"), nullptr);
}

TEST_F(TextFileTest, LoadFilesClosesEachFileOnceAndFlushesIt) {
  LoadFiles files;
  TextFile* first = files.Create(folder_ / "1.txt");
  TextFile* second = files.Create(folder_ / "2.txt");
  first->Write(L"один\n");
  second->Write(L"два\n");
  files.Close(first);
  EXPECT_EQ(test::ReadBytes(folder_ / "1.txt"), "\xEE\xE4\xE8\xED\r\n");
  files.Close(first);  // closing again is harmless
  files.CloseAll();
  EXPECT_EQ(test::ReadBytes(folder_ / "2.txt"), "\xE4\xE2\xE0\r\n");
}

// A write the disk could not take is remembered: rewinding clears the stream's own error mark,
// and a later flush must still say that the file is not whole.
TEST_F(TextFileTest, AFailedWriteIsRememberedPastARewind) {
  if (!test::FullDisk::Supported()) GTEST_SKIP() << "no full disk to be had here";
  const test::FullDisk disk(".vmc", 4);
  auto file = TextFile::Open(folder_ / "a.vmc", TextFile::Mode::Create);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->WriteError(), 0);
  file->Write(L"0x8C 0x00 0x05\n");
  file->Rewind();
  EXPECT_EQ(file->WriteError(), ENOSPC);
  EXPECT_FALSE(file->Flush());
  EXPECT_EQ(test::ReadBytes(folder_ / "a.vmc"), "0x8C");

  auto other = TextFile::Open(folder_ / "a.log", TextFile::Mode::Create);
  ASSERT_TRUE(other);
  other->Write(L"0x8C 0x00 0x05\n");
  EXPECT_TRUE(other->Flush());
}

TEST(TimeStampTest, UsesSourceDateEpochWhenSet) {
  test::FixTimeStamps("1734098700");  // 2024-12-13 14:05 UTC
  EXPECT_EQ(TimeStamp(), L"14:05 13.12.24");
  test::SetEnvironment("SOURCE_DATE_EPOCH", "not a number");
  EXPECT_EQ(TimeStamp().size(), 14u);
  test::SetEnvironment("SOURCE_DATE_EPOCH", std::nullopt);
}

TEST(WideTextTest, FormatsAndConvertsToUtf8) {
  EXPECT_EQ(Format(L"%04d:\t%ls (0x%X).\n", 7, L"Неизвестная команда", 0xFFFE),
            L"0007:\tНеизвестная команда (0xFFFE).\n");
  const std::wstring longText(1000, L'ж');
  EXPECT_EQ(Format(L"%ls", longText.c_str()), longText);
  EXPECT_EQ(ToUtf8(L"Ошибка €"), "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xE2\x82\xAC");
  EXPECT_EQ(FromUtf8(ToUtf8(L"Эмуляция 𝄞")), L"Эмуляция 𝄞");
  EXPECT_EQ(FromUtf8("a\xFF" "b"), L"a\xFFFD" L"b");
}

}  // namespace
}  // namespace quillon
