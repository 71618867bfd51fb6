#include <gtest/gtest.h>

#include "LogSection.h"

namespace quillon {
namespace {

const std::wstring kLog =
    L"0000:\tLD\tX0\n___________________________\nОшибок - 0\tСтрок - 1\n\n"
    L"0000:\t0000:\t\tpush\tx0\n___________________________\nОшибок - 0\tСтрок - 1\n\n"
    L"0000:\tНеверный операнд в команде jmp\n___________________________\nОшибок - 1\tБайт - 0\n\n";

TEST(FailedStageSectionTest, StartsAfterTheSummariesOfTheFinishedStages) {
  EXPECT_EQ(FailedStageSection(kLog, 0), kLog);
  EXPECT_EQ(FailedStageSection(kLog, 2),
            L"0000:\tНеверный операнд в команде jmp\n___________________________\nОшибок - 1\tБайт - 0\n\n");
  EXPECT_EQ(FailedStageSection(kLog, 3), L"");
  EXPECT_EQ(FailedStageSection(kLog, 4), L"");  // fewer summaries than stages: nothing to show
  EXPECT_EQ(FailedStageSection(L"", 1), L"");
}

}  // namespace
}  // namespace quillon
