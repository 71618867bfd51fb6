#pragma once
// The part of a load's log that tells why the load failed: the window offers it beside the
// stage's text, plc-load prints it.
#include <filesystem>
#include <string>

namespace quillon {

// The part of a load's log that the failing stage wrote: everything after the summaries of the
// `finishedStages` stages before it. Each translating stage closes its part with a summary
// (a line of underscores, the counts and an empty line).
std::wstring FailedStageSection(const std::wstring& log, int finishedStages);

// The whole log `name` as text; empty when it cannot be read.
std::wstring ReadLog(const std::filesystem::path& name);

}  // namespace quillon
