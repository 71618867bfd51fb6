// What the user reads about a port that cannot be opened: the device, the system's reason, and
// for a refused permission the group that owns the device.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "ControllerRecord.h"
#include "ForkedChild.h"
#include "OpenFailure.h"
#include "SerialLink.h"
#include "TestFiles.h"
#include "WideText.h"

namespace quillon {
namespace {

constexpr gid_t kDialout = 20;
constexpr gid_t kUnnamed = 54321;

TEST(OpenFailureTest, TheReasonNamesTheGroupThatWouldLetTheUserIn) {
  const group* dialout = ::getgrgid(kDialout);
  if (dialout == nullptr || std::string(dialout->gr_name) != "dialout" || ::getgrgid(kUnnamed) != nullptr) {
    GTEST_SKIP() << "needs the group dialout as group 20 and no group " << kUnnamed;
  }
  const auto join = [](const wchar_t* group, const wchar_t* system) {
    return std::wstring(L"пользователь должен входить в группу ") + group +
           L", которой принадлежит устройство (" + system + L")";
  };
  const std::wstring denied = L"Permission denied";
  const struct Case {
    const char* name;
    int error;
    bool known;  // whether stat could read the device
    mode_t mode;
    gid_t owner;
    std::vector<gid_t> groups;  // the process's
    std::wstring reason;
  } cases[] = {
      {"a group that may use it", EACCES, true, 0660, kDialout, {0}, join(L"dialout", L"Permission denied")},
      {"refused by the system", EPERM, true, 0660, kDialout, {0}, join(L"dialout", L"Operation not permitted")},
      {"a group with no name", EACCES, true, 0660, kUnnamed, {0}, join(L"54321", L"Permission denied")},
      {"a group that may only read it", EACCES, true, 0640, kDialout, {0}, denied},
      {"a group that may only write it", EACCES, true, 0620, kDialout, {0}, denied},
      {"a device of its owner alone", EACCES, true, 0600, kDialout, {0}, denied},
      {"root's group", EACCES, true, 0660, 0, {5}, denied},
      {"a process already in the group", EACCES, true, 0660, kDialout, {0, kDialout}, denied},
      {"a device whose status is unknown", EACCES, false, 0, 0, {0}, denied},
      {"a read-only file system", EROFS, true, 0660, kDialout, {0}, L"Read-only file system"},
      {"another reason", EMFILE, true, 0660, kDialout, {0}, L"Too many open files"},
      {"no device", ENOENT, false, 0, 0, {0}, L"No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat status {};
    status.st_mode = S_IFCHR | c.mode;
    status.st_gid = c.owner;
    EXPECT_EQ(OpenFailureReason(c.error, c.known ? &status : nullptr, c.groups), c.reason);
  }
}

// A port opened through the serial link in a child process: its text, in UTF-8.
std::optional<std::string> ConnectInChild(const std::filesystem::path& device, const std::function<bool()>& prepare) {
  return test::InForkedChild([&]() -> std::string {
    if (!prepare()) return "cannot prepare the child";
    SerialLink link(3, 250000, device, CreateSerialPort());
    ControllerRecord record;
    if (link.Connect(record)) return "connected";
    return ToUtf8(link.ErrorText());
  });
}

TEST(OpenFailureTest, APortThatRefusesTheUserNamesTheDeviceTheReasonAndTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand the device to the group dialout and then drop to nobody";
  const group* dialout = ::getgrgid(kDialout);
  if (dialout == nullptr || std::string(dialout->gr_name) != "dialout") GTEST_SKIP() << "needs the group dialout as 20";
  test::TempFolder folder;
  std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
  const std::filesystem::path device = folder / "ttyUSB0";
  test::WriteBytes(device, "");
  ASSERT_EQ(::chown(device.c_str(), 0, kDialout), 0);
  ASSERT_EQ(::chmod(device.c_str(), 0660), 0);

  const std::optional<std::string> text = ConnectInChild(device, test::BecomeNobody);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Нет прав на доступ к порту COM3 (" + device.string() +
                       "): пользователь должен входить в группу dialout, которой принадлежит устройство "
                       "(Permission denied).");
  // The group comes before the system's words, for a caller that cuts the text short.
  EXPECT_LT(text->find("dialout"), text->find("Permission denied"));
}

TEST(OpenFailureTest, AnyOtherFailureToOpenGivesTheSystemsReason) {
  test::TempFolder folder;
  const std::filesystem::path device = folder / "ttyUSB0";
  // Two links that name each other: open fails with ELOOP. (Running out of descriptors would
  // do too, but the sanitizers need descriptors of their own to check the program.)
  std::filesystem::create_symlink(folder / "loop", device);
  std::filesystem::create_symlink(device, folder / "loop");
  const std::optional<std::string> text = ConnectInChild(device, [] { return true; });
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Не удается открыть порт COM3 (" + device.string() + "): Too many levels of symbolic links (ошибка " +
                       std::to_string(ELOOP) + ").");
}

}  // namespace
}  // namespace quillon
