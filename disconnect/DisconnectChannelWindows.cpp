#include <windows.h>

#include <string>

#include "DisconnectChannel.h"

namespace quillon {

unsigned RegisterDisconnectMessage() {
  // The name is ASCII; every program that registers it in this session gets the same number.
  const std::wstring name(kDisconnectMessageName.begin(), kDisconnectMessageName.end());
  return RegisterWindowMessageW(name.c_str());
}

}  // namespace quillon
