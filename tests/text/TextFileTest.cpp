#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// A place noted while writing (bytes held back count) is where reading from it starts, in a
// file on disk and in text in memory alike; reading moves it line by line.
TEST_F(TextFileTest, APositionNotedWhileWritingIsWhereASeekReadsFrom) {
  auto file = TextFile::Open(folder_ / "a.log", TextFile::Mode::Create);
  ASSERT_TRUE(file);
  file->Write(L"Ошибок - 0\n");
  const std::uintmax_t second = file->Position();
  EXPECT_EQ(second, 12u);  // CR LF
  file->Write(L"второй\nтретий\n");
  const auto memory = TextFile::FromBytes("first\r\n\xE2\xF2\xEE\xF0\xEE\xE9\r\nthird\r\n", "m.log");
  for (TextFile* text : {file.get(), memory.get()}) {
    const std::uintmax_t at = text == memory.get() ? 7 : second;
    text->SeekTo(at);
    EXPECT_EQ(text->Position(), at);
    std::string piece;
    ASSERT_TRUE(text->ReadLine(piece));
    EXPECT_EQ(piece, "\xE2\xF2\xEE\xF0\xEE\xE9\n");
    EXPECT_EQ(text->Position(), at + 8);
  }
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

// The stages write text already in the code page: every byte goes out as it is but the line end,
// which becomes CR LF, and the unassigned byte 0x98, which becomes '?' as its wide reading would.
TEST_F(TextFileTest, WritesCodePageBytesAsTheyAre) {
  std::string text;
  for (int value = 0; value < 256; ++value) text.push_back(static_cast<char>(value));
  // A line end and the unassigned byte at every place of an eight-byte word, in lines longer
  // than eight bytes.
  for (std::size_t at = 0; at < 8; ++at) {
    text += std::string(at, 'x') + "\n" + std::string(at, 'y') + "\x98" + "0123456789\xC0\xFF\n";
  }
  std::string expected;
  for (char c : text) {
    if (c == '\n') expected += '\r';
    expected += c == '\x98' ? '?' : c;
  }
  auto file = TextFile::Open(folder_ / "bytes.log", TextFile::Mode::Create);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Write(std::string_view(text)));
  EXPECT_TRUE(file->Flush());
  EXPECT_EQ(test::ReadBytes(folder_ / "bytes.log"), expected);

  auto wide = TextFile::Open(folder_ / "wide.log", TextFile::Mode::Create);
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->Write(DecodeCp1251(text)));
  EXPECT_TRUE(wide->Flush());
  EXPECT_EQ(test::ReadBytes(folder_ / "wide.log"), expected) << "the wide text of the same bytes";
}

// The byte reads cut the same pieces as the wide one: at most 255 characters, a CR kept unless
// a LF follows it, at the end of the file too.
TEST_F(TextFileTest, ByteReadsGiveTheSamePiecesAsTheWideRead) {
  const std::string longLine(600, 'a');
  const std::string content = longLine + "\r\nb\rc\nlast\xC0";
  for (const std::string& bytes : {content, content + "\r"}) {
    SCOPED_TRACE(bytes.back() == '\r' ? "CR at the end of the file" : "no line end at the end of the file");
    test::WriteBytes(folder_ / "in.txt", bytes);
    std::vector<std::string> expected = {std::string(255, 'a'), std::string(255, 'a'),
                                         std::string(90, 'a') + "\n", "b\rc\n", "last\xC0"};
    if (bytes.back() == '\r') expected.back() += '\r';

    auto wideFile = TextFile::Open(folder_ / "in.txt", TextFile::Mode::Read);
    auto stringFile = TextFile::Open(folder_ / "in.txt", TextFile::Mode::Read);
    auto viewFile = TextFile::Open(folder_ / "in.txt", TextFile::Mode::Read);
    ASSERT_TRUE(wideFile && stringFile && viewFile);
    std::vector<std::wstring> widePieces;
    std::vector<std::string> stringPieces;
    std::vector<std::string> viewPieces;
    std::wstring wide;
    while (wideFile->ReadLine(wide)) widePieces.push_back(wide);
    std::string piece;
    while (stringFile->ReadLine(piece)) stringPieces.push_back(piece);
    std::string_view view;
    std::string room;
    while (viewFile->ReadLine(view, room)) viewPieces.emplace_back(view);

    EXPECT_EQ(stringPieces, expected);
    EXPECT_EQ(viewPieces, expected);
    std::vector<std::wstring> expectedWide;
    for (const std::string& line : expected) expectedWide.push_back(DecodeCp1251(line));
    EXPECT_EQ(widePieces, expectedWide);
    EXPECT_FALSE(stringFile->ReadLine(piece));
    EXPECT_TRUE(piece.empty());
  }
}

// About 40000 bytes of numbered lines, written at once and read back a line at a time: the
// writes fill more than one block, and the first line moves the boundary of the 32 KB read block
// over every place of a line, the CR and the LF of its end among them.
TEST_F(TextFileTest, ByteLinesCrossTheReadBlocks) {
  for (std::size_t shift = 0; shift < 12; ++shift) {
    SCOPED_TRACE(shift);
    std::vector<std::string> lines = {std::string(shift, '-') + "\n"};
    std::string text = lines.front();
    for (int number = 0; text.size() < 40000; ++number) {
      std::string line = std::to_string(number);
      line = "n" + std::string(9 - line.size(), '0') + line + "\n";
      lines.push_back(line);
      text += line;
    }
    std::string expected;
    for (char c : text) {
      if (c == '\n') expected += '\r';
      expected += c;
    }
    const std::filesystem::path name = folder_ / ("lines" + std::to_string(shift) + ".txt");
    auto file = TextFile::Open(name, TextFile::Mode::Create);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Write(std::string_view(text)));
    EXPECT_TRUE(file->Flush());
    EXPECT_EQ(test::ReadBytes(name), expected);

    file->Rewind();
    std::vector<std::string> viewPieces;
    std::string_view view;
    std::string room;
    while (file->ReadLine(view, room)) viewPieces.emplace_back(view);
    EXPECT_EQ(viewPieces, lines);
    file->Rewind();
    std::vector<std::string> stringPieces;
    std::string piece;
    while (file->ReadLine(piece)) stringPieces.push_back(piece);
    EXPECT_EQ(stringPieces, lines);
  }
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
