/*
 * Hands out port numbers for device paths from one table shared by the process and guarded by a
 * mutex. A number is kFirstDevicePort plus the path's index, so DeviceOfPort maps back by
 * subtraction. Entries are never removed.
 */
#include "DevicePorts.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quillon {

namespace {

// Records of different threads connect at the same time; the table only grows.
std::mutex devicesMutex;
std::vector<std::filesystem::path> devices;

}  // namespace

std::int32_t DevicePort(const std::filesystem::path& device) {
  if (device.empty()) return 0;
  std::lock_guard<std::mutex> lock(devicesMutex);
  const auto found = std::find(devices.begin(), devices.end(), device);
  // A path already listed keeps its number; the second distinct device gets 0x10001.
  if (found != devices.end()) return kFirstDevicePort + static_cast<std::int32_t>(found - devices.begin());
  // A full table gives 0 and adds nothing.
  if (devices.size() >= static_cast<std::size_t>(kMostDevicePorts)) return 0;
  devices.push_back(device);
  return kFirstDevicePort + static_cast<std::int32_t>(devices.size() - 1);
}

std::optional<std::filesystem::path> DeviceOfPort(std::int32_t port) {
  if (port < kFirstDevicePort) return std::nullopt;
  std::lock_guard<std::mutex> lock(devicesMutex);
  const auto index = static_cast<std::size_t>(port - kFirstDevicePort);
  // Numbers above the last entry handed out give nothing.
  if (index >= devices.size()) return std::nullopt;
  return devices[index];
}

}  // namespace quillon
