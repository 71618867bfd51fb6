#pragma once
// Work done in a child process of a test (POSIX): the child may drop its privileges, lower its
// limits or race other children without changing anything of the test process.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace quillon::test {

// Runs `body` in a forked child and hands back the text it returned; nothing when the child did
// not end by returning (it crashed, or failed an assertion of its own) within 60 seconds.
std::optional<std::string> InForkedChild(const std::function<std::string()>& body);

// Makes the calling process the user and group nobody, with no supplementary groups, so that the
// permissions of files hold for it also when the test runs as root. Call it in a forked child.
// False when it is not possible (the process is not root).
bool BecomeNobody();

inline constexpr uid_t kNobody = 65534;

}  // namespace quillon::test
