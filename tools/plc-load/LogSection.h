#pragma once
#include <string>

namespace quillon {

// The part of a load's log that the failing stage wrote: everything after the summaries of the
// `finishedStages` stages before it. Each translating stage closes its part with a summary
// (a line of underscores, the counts and an empty line).
std::wstring FailedStageSection(const std::wstring& log, int finishedStages);

}  // namespace quillon
