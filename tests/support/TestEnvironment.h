#pragma once
// The environment of the test process, the same way on every platform.
#include <filesystem>
#include <optional>
#include <string>

namespace quillon::test {

// Sets the variable `name` to `value`, or removes it when there is no value. On Windows a path
// keeps every character (the wide environment is set).
void SetEnvironment(const char* name, const std::optional<std::filesystem::path>& value);

// The variable's value; nothing when it is not set.
std::optional<std::string> GetEnvironment(const char* name);

}  // namespace quillon::test
