#pragma once
// The environment of the test process, the same way on every platform.
#include <filesystem>
#include <optional>
#include <string>

#include "TestFiles.h"

namespace quillon::test {

// Sets the variable `name` to `value`, or removes it when there is no value. On Windows a path
// keeps every character (the wide environment is set).
void SetEnvironment(const char* name, const std::optional<std::filesystem::path>& value);

// The variable's value; nothing when it is not set.
std::optional<std::string> GetEnvironment(const char* name);

// A home of the test process's own for a window's tests: the settings (XDG_CONFIG_HOME), the
// socket folders of the disconnect request (XDG_RUNTIME_DIR, and XDG_STATE_HOME where a loader
// looks too) and the emulator's program go into a temporary folder, removed with the object;
// windows draw on the offscreen platform unless another is set.
class WindowTestHome {
 public:
  WindowTestHome();
  const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  TempFolder folder_;
};

}  // namespace quillon::test
