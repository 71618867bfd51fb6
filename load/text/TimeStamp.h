#pragma once
#include <string>

namespace quillon {

// The local time as "%H:%M %d.%m.%y" (14:05 13.12.24). When the environment variable
// SOURCE_DATE_EPOCH holds a number of seconds since 1970, that instant is used instead of the
// current time, so that written files can be reproduced.
std::wstring TimeStamp();

}  // namespace quillon
