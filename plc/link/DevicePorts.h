#pragma once
// Port numbers that stand for devices named by their path (plc_device_port), so that a device
// travels wherever a port number does: through a load's target, a tool's settings, plc_connect.
// They lie above every COM number; the same device keeps its number for the life of the process.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quillon {

inline constexpr std::int32_t kFirstDevicePort = 0x10000;
// How many devices a process may name; a port number is never handed out twice.
inline constexpr std::int32_t kMostDevicePorts = 4096;

// The port number of `device`; 0 for an empty path or when the process named too many devices.
std::int32_t DevicePort(const std::filesystem::path& device);

// The device a port number from DevicePort stands for; nothing for any other number.
std::optional<std::filesystem::path> DeviceOfPort(std::int32_t port);

}  // namespace quillon
