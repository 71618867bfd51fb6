#pragma once
// The settings (QSettings) of a window under test, kept in the test's home: WindowTestHome points
// the configuration folder there, and a window test checks before its first test that Qt follows.
#include <QString>

#include "TestEnvironment.h"

namespace quillon::test {

// Whether the settings of `application` go into `home`; when they would go elsewhere, says where
// on standard error. Qt takes the configuration folder from the environment once, so this holds
// only when `home` was made before anything opened settings.
bool SettingsStayAtHome(const WindowTestHome& home, const QString& application);

}  // namespace quillon::test
