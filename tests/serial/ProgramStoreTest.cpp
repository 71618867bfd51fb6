// The program memory of the emulator and of plc-sim as a file: a save replaces it whole or not
// at all, whoever else writes or plants files beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ForkedChild.h"
#include "ProgramStore.h"
#include "TestFiles.h"
#include "WideText.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

class ProgramStoreTest : public ::testing::Test {
 protected:
  fs::path Store() const { return folder_ / "emulator.bin"; }

  // The name of a file written aside by process `id`, as a save names it.
  std::string Aside(long id, const char* random) const {
    return "emulator.bin." + std::to_string(id) + "." + random + ".tmp";
  }

  bool Save(const ProgramStore& store, const Bytes& program) {
    std::wstring error;
    const bool saved = store.Save(program, error);
    EXPECT_TRUE(saved) << ToUtf8(error);
    return saved;
  }

  Bytes Stored() const {
    ProgramStore store(Store());
    Bytes program;
    std::wstring error;
    EXPECT_TRUE(store.Load(program, error)) << ToUtf8(error);
    return program;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempFolder folder_;
};

// The id of a process that has ended and been reaped.
pid_t GoneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(ProgramStoreTest, ALinkPlantedAtTheNameOfAFileWrittenAsideIsNeverFollowed) {
  const fs::path victim = folder_ / "victim";
  test::WriteBytes(victim, "precious");
  const fs::path nowhere = folder_ / "nowhere";  // what a dangling link would create
  const long self = static_cast<long>(::getpid());

  // The names that a save of this process is sure to try first: the random part comes from the
  // test, its first two draws known in advance. Then the names that earlier versions wrote aside
  // under, one per save of a process, and the obvious guesses. Half of the links point at a file,
  // half nowhere.
  std::vector<std::string> planted{Aside(self, "00000000000000aa"), Aside(self, "00000000000000bb")};
  for (int count = 1; count <= 64; ++count) {
    planted.push_back("emulator.bin.tmp-" + std::to_string(self) + "-" + std::to_string(count));
  }
  planted.push_back("emulator.bin.tmp");
  planted.push_back("emulator.bin." + std::to_string(self) + ".tmp");
  for (std::size_t i = 0; i < planted.size(); ++i) {
    fs::create_symlink(i % 2 == 0 ? victim : nowhere, folder_ / planted[i]);
  }

  std::uint64_t draw = 0xaa;
  const ProgramStore store(Store(), [&draw] {
    const std::uint64_t random = draw;
    draw = draw == 0xaa ? 0xbb : 0xcc;
    return random;
  });
  ASSERT_TRUE(Save(store, {0x00, 0x77}));
  EXPECT_EQ(Stored(), (Bytes{0x00, 0x77}));
  EXPECT_EQ(test::ReadBytes(victim), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
  EXPECT_EQ(draw, 0xccu);  // both planted names were passed over
  for (const std::string& name : planted) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(folder_ / name));  // the links of a process that lives stay
  }
  // The store itself is a new file of the user alone.
  struct stat status {};
  ASSERT_EQ(::lstat(Store().c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(ProgramStoreTest, FilesWrittenAsideByProcessesThatAreGoneAreRemovedAtTheNextSave) {
  const long gone = GoneProcess();
  const long self = static_cast<long>(::getpid());
  const long parent = static_cast<long>(::getppid());
  const fs::path victim = folder_ / "victim";
  test::WriteBytes(victim, "precious");
  const struct Case {
    std::string name;
    bool link;     // a link to the victim rather than a file
    bool removed;  // by the save
  } cases[] = {
      {Aside(gone, "0123456789abcdef"), false, true},
      {Aside(gone, "fedcba9876543210"), true, true},
      {"emulator.bin.tmp-" + std::to_string(gone) + "-3", false, true},  // as earlier versions named it
      {Aside(self, "0123456789abcdef"), false, false},
      {Aside(parent, "0123456789abcdef"), false, false},
      {"emulator.bin.tmp-" + std::to_string(parent) + "-1", false, false},
      // Not files written aside for this store.
      {"emulator.bin.backup", false, false},
      {"emulator.bin." + std::to_string(gone) + ".not-hex.tmp", false, false},
      {"emulator.bin." + std::to_string(gone) + ".tmp", false, false},
      {"emulator.bin.tmp-" + std::to_string(gone), false, false},
      {"other.bin." + std::to_string(gone) + ".0123456789abcdef.tmp", false, false},
  };
  for (const Case& c : cases) {
    if (c.link) {
      fs::create_symlink(victim, folder_ / c.name);
    } else {
      test::WriteBytes(folder_ / c.name, "cut");
    }
  }
  ASSERT_TRUE(Save(ProgramStore(Store()), {0x77}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(fs::symlink_status(folder_ / c.name)), !c.removed);
  }
  EXPECT_EQ(test::ReadBytes(victim), "precious");
  EXPECT_EQ(Stored(), Bytes{0x77});
}

TEST_F(ProgramStoreTest, SavesOfSeveralProcessesAtOnceNeverLeaveACutProgram) {
  // Each writer saves programs of its own length and fill, over and over; whatever the store
  // holds at any moment is one of them, whole.
  constexpr int kWriters = 3;
  constexpr int kSaves = 40;
  const auto program = [](int writer) {
    return Bytes(static_cast<std::size_t>(4000 + 1111 * writer), static_cast<std::uint8_t>(writer + 1));
  };
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const ProgramStore store(Store());
      std::wstring error;
      for (int save = 0; save < kSaves; ++save) {
        if (!store.Save(program(writer), error)) ::_exit(1);
      }
      ::_exit(0);
    }
    writers.push_back(child);
  }
  int reads = 0;
  int cut = 0;
  for (std::size_t ended = 0; ended < writers.size();) {
    Bytes stored;
    std::wstring error;
    ProgramStore(Store()).Load(stored, error);
    ++reads;
    bool whole = stored.empty();
    for (int writer = 0; writer < kWriters; ++writer) whole = whole || stored == program(writer);
    if (!whole) ++cut;
    ended = 0;
    for (pid_t& writer : writers) {
      int status = 0;
      if (writer < 0) {
        ++ended;
      } else if (::waitpid(writer, &status, WNOHANG) == writer) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed to save";
        writer = -1;
        ++ended;
      }
    }
  }
  EXPECT_EQ(cut, 0) << "of " << reads << " reads";
  const Bytes last = Stored();
  bool known = false;
  for (int writer = 0; writer < kWriters; ++writer) known = known || last == program(writer);
  EXPECT_TRUE(known);
  EXPECT_EQ(Names(), std::vector<std::string>{"emulator.bin"});
}

TEST_F(ProgramStoreTest, ASaveIntoAFolderTheUserCannotWriteFailsWithItsReasonAndKeepsTheOldProgram) {
  ASSERT_TRUE(Save(ProgramStore(Store()), {0x00, 0x77}));
  // As root the save runs as nobody, for whom the folder (root's) is not writable.
  fs::permissions(folder_.Path(), fs::perms(::geteuid() == 0 ? 0755 : 0555));
  const std::optional<std::string> text = test::InForkedChild([this]() -> std::string {
    if (::geteuid() == 0 && !test::BecomeNobody()) return "cannot become nobody";
    std::wstring error;
    if (ProgramStore(Store()).Save(Bytes{0x01, 0x77}, error)) return "saved";
    return ToUtf8(error);
  });
  fs::permissions(folder_.Path(), fs::perms(0700));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Не удается сохранить программу эмулятора (Permission denied) в файл " + Store().string() + ".");
  EXPECT_EQ(Stored(), (Bytes{0x00, 0x77}));
  EXPECT_EQ(Names(), std::vector<std::string>{"emulator.bin"});
}

TEST_F(ProgramStoreTest, AFileLargerThanAnyProgramIsRefused) {
  const struct Case {
    std::size_t size;
    bool loaded;
  } cases[] = {{0, true}, {ProgramStore::kMaxSize, true}, {ProgramStore::kMaxSize + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    test::WriteBytes(Store(), std::string(c.size, '\x77'));
    Bytes program{1};
    std::wstring error;
    EXPECT_EQ(ProgramStore(Store()).Load(program, error), c.loaded);
    EXPECT_EQ(program.size(), c.loaded ? c.size : 0u);
    if (!c.loaded) {
      EXPECT_EQ(error, L"Файл " + Store().wstring() + L" не похож на программу эмулятора: в нем больше 65535 байт.");
    }
  }
}

}  // namespace
}  // namespace quillon
