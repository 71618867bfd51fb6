#pragma once
// A load's reporter for tests that load a program only to have it in place: it shows nothing;
// the test looks at the load's result and its log.
#include <string>

#include "LoadReporter.h"

namespace quillon::test {

class QuietLoadReporter : public LoadReporter {
 public:
  void Progress(int) override {}
  void Message(const std::wstring&, const std::wstring&, MessageKind) override {}
};

}  // namespace quillon::test
