/*
 * Picks the link for a port and rate. Port 0 with rate 0 gives an Emulator whose program lives in
 * the store at ProgramStore::DefaultPath(). Every other input returns null with its reason in
 * `error`.
 */
#include "ControllerLink.h"
#include "Emulator.h"
#include "ProgramStore.h"
#include "WideText.h"

namespace quillon {

std::unique_ptr<ControllerLink> CreateLink(std::int32_t port, std::int32_t rate, std::wstring& error) {
  if (port < 0) {
    error = Format(L"Неверный номер порта: %d.", static_cast<int>(port));
    return nullptr;
  }
  if (port == 0) {
    if (rate != 0) {
      error = Format(L"Эмулятор выбирается портом 0 и скоростью 0 (задана скорость %d).", static_cast<int>(rate));
      return nullptr;
    }
    return std::make_unique<Emulator>(ProgramStore(ProgramStore::DefaultPath()));
  }
  error = Format(L"Связь с контроллером через COM%d пока не поддерживается.", static_cast<int>(port));
  return nullptr;
}

}  // namespace quillon
