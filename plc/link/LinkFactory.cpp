/*
 * Turns a connect request's port and rate into a link. Port 0 with rate 0 gives the emulator on
 * the default store. Numbers from kFirstDevicePort up give a serial link on the device DevicePort
 * registered. Other positive numbers give a serial link on the device ResolvePort names. Anything
 * else gives null with `error` set.
 */
#include "ControllerLink.h"
#include "DevicePorts.h"
#include "Emulator.h"
#include "PortNames.h"
#include "ProgramStore.h"
#include "SerialLink.h"
#include "SerialPort.h"
#include "WideText.h"

namespace quillon {

std::unique_ptr<ControllerLink> CreateLink(std::int32_t port, std::int32_t rate, std::wstring& error) {
  if (port < 0) {
    error = Format(L"Неверный номер порта: %d.", static_cast<int>(port));
    return nullptr;
  }
  if (port == 0) {
    // Checked before the general rate test, so port 0 with rate 9600 gets the emulator-specific
    // text.
    if (rate != 0) {
      error = Format(L"Эмулятор выбирается портом 0 и скоростью 0 (задана скорость %d).", static_cast<int>(rate));
      return nullptr;
    }
    return std::make_unique<Emulator>(ProgramStore(ProgramStore::DefaultPath()));
  }
  if (rate <= 0) {
    error = Format(L"Неверная скорость обмена: %d.", static_cast<int>(rate));
    return nullptr;
  }
  // A number in the device range that was never handed out gets the same text as a negative port.
  if (port >= kFirstDevicePort) {
    const std::optional<std::filesystem::path> device = DeviceOfPort(port);
    if (!device) {
      error = Format(L"Неверный номер порта: %d.", static_cast<int>(port));
      return nullptr;
    }
    // The device's path serves as its display name, with no origin text.
    return std::make_unique<SerialLink>(PathText(*device), std::wstring(), static_cast<std::uint32_t>(rate), *device,
                                        CreateSerialPort());
  }
  const PortDevice named = ResolvePort(static_cast<int>(port));
  return std::make_unique<SerialLink>(FromUtf8(PortName(named.port)), PortOriginText(named),
                                      static_cast<std::uint32_t>(rate), named.device, CreateSerialPort());
}

}  // namespace quillon
