#pragma once
// Environment variables that name files. On Windows they are read from the wide environment,
// so that a path keeps every character whatever the process's code page.
#include <filesystem>
#include <optional>

namespace quillon {

// The value of the variable `name` as a path; nothing when it is not set.
std::optional<std::filesystem::path> EnvironmentPath(const char* name);

}  // namespace quillon
