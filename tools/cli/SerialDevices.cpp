/*
 * Lists the machine's serial devices and the COM ports that lead to them, for a printed report.
 * FindSerialDevices gathers the devices, sorted by node: on Windows from the registry's SERIALCOMM
 * values, with udev from the tty subsystem, and on other builds none. PortsInEffect adds to the
 * configured ports every default COM number that a found device stands for. PrintPortList prints
 * the lookup rule and each port with where its device came from. It then prints each device with
 * its links, the ports that lead to it, and a ports.conf line to copy.
 */
#include "SerialDevices.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>

#include "ConsoleArguments.h"
#include "Translation.h"

#if defined(_WIN32)
#include <windows.h>

#include "WideText.h"
#elif defined(QUILLON_HAVE_UDEV)
#include <libudev.h>

#include <memory>
#endif

namespace quillon::tools {

namespace {

#if defined(_WIN32)

// The system's list of COM ports: each value of HARDWARE\DEVICEMAP\SERIALCOMM names a port
// ("COM3") by the device that serves it ("\Device\VCP0" for many USB adapters).
std::vector<SerialDevice> EnumerateDevices() {
  std::vector<SerialDevice> devices;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return devices;
  }
  // Values are read by index until ERROR_NO_MORE_ITEMS. A value that fails to read or is not a
  // string is passed over and does not end the list.
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    wchar_t data[256];
    DWORD nameLength = 256;
    // The lengths are reset on every pass because RegEnumValueW overwrites them with what it
    // wrote: nameLength in characters, dataBytes in bytes.
    DWORD dataBytes = sizeof data;
    DWORD type = 0;
    const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    // The data length is in bytes and can include the terminating nulls. The loop below strips
    // them, so "COM3" compares equal to the same name from elsewhere.
    std::wstring port(data, dataBytes / sizeof(wchar_t));
    while (!port.empty() && port.back() == L'\0') port.pop_back();
    if (port.empty()) continue;
    SerialDevice device;
    // The port name from the data becomes the node, and the value's name (the system device)
    // becomes the driver text.
    device.node = std::filesystem::path(port);
    device.driver = ToUtf8(std::wstring(name, nameLength));
    devices.push_back(std::move(device));
  }
  RegCloseKey(key);
  return devices;
}

#elif defined(QUILLON_HAVE_UDEV)

// One deleter serves all three udev types, so each unique_ptr drops its reference when it leaves
// scope, including on continue and early return.
struct UdevDeleter {
  void operator()(udev* context) const { udev_unref(context); }
  void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
  void operator()(udev_device* device) const { udev_device_unref(device); }
};

std::string Text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

// A UART's port type in sysfs: 0 is a port that the driver registered without finding hardware,
// which the board's serial driver does for every ttyS it reserves.
bool UartAnswers(udev_device* tty) {
  const std::string type = Text(udev_device_get_sysattr_value(tty, "type"));
  // A missing type attribute counts as answering; only the exact text "0" rules a port out.
  return type.empty() || type != "0";
}

// Every terminal with a device behind it: a virtual console, a pseudo-terminal and /dev/tty have
// none.
std::vector<SerialDevice> EnumerateDevices() {
  std::vector<SerialDevice> devices;
  std::unique_ptr<udev, UdevDeleter> context(udev_new());
  if (!context) return devices;
  std::unique_ptr<udev_enumerate, UdevDeleter> enumeration(udev_enumerate_new(context.get()));
  if (!enumeration) return devices;
  udev_enumerate_add_match_subsystem(enumeration.get(), "tty");
  udev_enumerate_scan_devices(enumeration.get());
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
    std::unique_ptr<udev_device, UdevDeleter> tty(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!tty) continue;
    const char* node = udev_device_get_devnode(tty.get());
    udev_device* parent = udev_device_get_parent(tty.get());  // owned by tty
    // A tty without a device node or without a parent has no device behind it and is skipped.
    if (node == nullptr || parent == nullptr) continue;
    const std::string name = Text(udev_device_get_sysname(tty.get()));
    // Only ttyS names are checked for a UART type, so ttyUSB or ttyACM devices pass on their
    // parent alone.
    if (name.rfind("ttyS", 0) == 0 && !UartAnswers(tty.get())) continue;

    SerialDevice device;
    device.node = node;
    // The serial core puts its own "port" and "ctrl" devices between a UART and its driver.
    for (udev_device* above = parent; above != nullptr && device.driver.empty(); above = udev_device_get_parent(above)) {
      const std::string driver = Text(udev_device_get_driver(above));
      if (driver != "port" && driver != "ctrl") device.driver = driver;
    }
    // Maker and model come from the USB device's sysfs attributes and fall back to udev's database
    // properties. The USB id is set only when both ids are known; for example, idVendor 1a2b and
    // idProduct 3c4d give "1a2b:3c4d".
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device")) {
      device.maker = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
      if (device.maker.empty()) device.maker = Text(udev_device_get_property_value(usb, "ID_VENDOR_FROM_DATABASE"));
      device.model = Text(udev_device_get_sysattr_value(usb, "product"));
      if (device.model.empty()) device.model = Text(udev_device_get_property_value(usb, "ID_MODEL_FROM_DATABASE"));
      device.serial = Text(udev_device_get_sysattr_value(usb, "serial"));
      const std::string vendor = Text(udev_device_get_sysattr_value(usb, "idVendor"));
      const std::string product = Text(udev_device_get_sysattr_value(usb, "idProduct"));
      if (!vendor.empty() && !product.empty()) device.usbId = vendor + ":" + product;
    }
    udev_list_entry* link = nullptr;
    udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(tty.get())) {
      device.links.emplace_back(udev_list_entry_get_name(link));
    }
    // The links are sorted so that the listing, and the by-id link that StablePath picks first, do
    // not depend on udev's order.
    std::sort(device.links.begin(), device.links.end());
    devices.push_back(std::move(device));
  }
  return devices;
}

#else

std::vector<SerialDevice> EnumerateDevices() { return {}; }

#endif

// The name a device goes by for comparing: on Windows \\.\COM3 and COM3 are one port.
std::string DeviceKey(const std::filesystem::path& path) {
  std::string text = PathForConsole(path);
#ifdef _WIN32
  if (text.rfind("\\\\.\\", 0) == 0) text.erase(0, 4);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
#endif
  return text;
}

// Whether the COM port's device is `device`: by its node, one of its links, or a path that
// reaches the same file (a link of the user's own).
bool LeadsTo(const PortDevice& port, const SerialDevice& device) {
  const std::string key = DeviceKey(port.device);
  if (key == DeviceKey(device.node)) return true;
  for (const std::filesystem::path& link : device.links) {
    if (key == DeviceKey(link)) return true;
  }
  std::error_code error;
  // The error_code form keeps a missing path from throwing; if either path is missing or cannot be
  // compared, the answer is false.
  return std::filesystem::equivalent(port.device, device.node, error) && !error;
}

// The COM number a system name stands for by default: ttyS<n-1> on Linux, COMn on Windows; 0
// for any other.
int DefaultPortOf(const SerialDevice& device) {
#ifdef _WIN32
  const std::string name = DeviceKey(device.node);
  const std::string_view digits = name.rfind("COM", 0) == 0 ? std::string_view(name).substr(3) : std::string_view();
#else
  const std::string name = device.node.filename().string();
  // Only a node directly under /dev counts, and its name must then be ttyS followed by digits.
  if (device.node.parent_path() != "/dev") return 0;
  const std::string_view digits = name.rfind("ttyS", 0) == 0 ? std::string_view(name).substr(4) : std::string_view();
#endif
  // There must be one to three digits with no leading zero, so "ttyS007" and "COM03" give 0. This
  // also keeps the number well within int.
  if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return 0;
  int number = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
#ifdef _WIN32
  // COM0 and COM256 and above give 0.
  return number >= 1 && number <= 255 ? number : 0;
#else
  // The number is one more than the ttyS index: ttyS0 is COM1, ttyS2 is COM3, and ttyS254 gives
  // COM255, the last one; ttyS255 gives 0.
  return number + 1 <= 255 ? number + 1 : 0;
#endif
}

// Whether a path names a file.
bool Exists(const std::filesystem::path& path) {
#ifdef _WIN32
  if (PathForConsole(path).rfind("\\\\.\\", 0) == 0) return true;  // \\.\COM3 is no file to ask about
#endif
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The short name of where a port's device came from, used in a device's list of the ports leading
// to it. Where gives the longer form with the variable or the line number.
const char* SourceText(PortSource source) {
  switch (source) {
    case PortSource::kEnvironment:
      return Tr("the environment");
    case PortSource::kPortsFile:
      return "ports.conf";
    case PortSource::kDefault:
      break;
  }
  return Tr("the default");
}

std::string Where(const PortDevice& port) {
  switch (port.source) {
    case PortSource::kEnvironment:
      return PortVariable(port.port);
    case PortSource::kPortsFile:
      return Fill(Tr("ports.conf line %1"), {std::to_string(port.line)});
    case PortSource::kDefault:
      break;
  }
  return Tr("the default");
}

// The path a ports.conf line should name: the link by the adapter's serial number, which stays
// when the adapter moves to another USB socket or another adapter is plugged in first; else the
// node.
std::filesystem::path StablePath(const SerialDevice& device) {
  // The first link under /dev/serial/by-id/ in the sorted list wins. A device without one, such as
  // every device listed from the Windows registry, gives its node.
  for (const std::filesystem::path& link : device.links) {
    if (PathForConsole(link).rfind("/dev/serial/by-id/", 0) == 0) return link;
  }
  return device.node;
}

std::string Describe(const SerialDevice& device) {
  std::string text;
  // Parts are joined with commas and empty ones are dropped, so a device with nothing known gives
  // empty text and its line shows only the node.
  const auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ", ";
    text += part;
  };
  std::string name = device.maker;
  if (!device.model.empty()) name += (name.empty() ? "" : " ") + device.model;
  add(name);
  if (!device.serial.empty()) add(Fill(Tr("serial %1"), {device.serial}));
  if (!device.usbId.empty()) add("USB " + device.usbId);
  if (!device.driver.empty()) add(Fill(Tr("driver %1"), {device.driver}));
  return text;
}

}  // namespace

std::vector<SerialDevice> FindSerialDevices() {
  std::vector<SerialDevice> devices = EnumerateDevices();
  std::sort(devices.begin(), devices.end(),
            [](const SerialDevice& a, const SerialDevice& b) { return a.node < b.node; });
  return devices;
}

std::vector<PortDevice> PortsInEffect(const std::vector<SerialDevice>& devices) {
  // Configured ports come first. A device's default number is added, through ResolvePort, only
  // when no configured entry already has that number, so a setting takes the place of the default.
  std::vector<PortDevice> ports = ConfiguredPorts();
  for (const SerialDevice& device : devices) {
    const int port = DefaultPortOf(device);
    if (port == 0) continue;
    if (std::any_of(ports.begin(), ports.end(), [port](const PortDevice& p) { return p.port == port; })) continue;
    ports.push_back(ResolvePort(port));
  }
  // Sorting by number puts the lowest port first, which the device listing relies on when it picks
  // one port to suggest.
  std::sort(ports.begin(), ports.end(), [](const PortDevice& a, const PortDevice& b) { return a.port < b.port; });
  return ports;
}

void PrintPortList(std::ostream& out, const std::vector<PortDevice>& ports, const std::vector<SerialDevice>& devices) {
  const std::filesystem::path file = PortsFilePath();
  // An empty path from PortsFilePath means no configuration folder is known, and the header says
  // so instead of naming a file.
  const std::string fileText = file.empty() ? std::string(Tr("ports.conf (no configuration folder is known)"))
                                            : PathForConsole(file);
#ifdef _WIN32
  const char* const byDefault = "\\\\.\\COMn";
#else
  const char* const byDefault = "/dev/ttyS<n-1>";
#endif
  out << Fill(Tr("COM ports: the device of COMn is QUILLON_COMn, else the line COMn=PATH of %1, else %2."),
              {fileText, byDefault})
      << '\n';
  if (ports.empty()) out << "  " << Tr("none set, and no default one leads to a device found") << '\n';
  for (const PortDevice& port : ports) {
    const bool found = std::any_of(devices.begin(), devices.end(),
                                   [&port](const SerialDevice& device) { return LeadsTo(port, device); });
    out << "  " << PortName(port.port) << " = " << PathForConsole(port.device) << "  (" << Where(port)
        << (found || Exists(port.device) ? "" : Tr("; no such device")) << ")\n";
  }

  out << Tr("Serial devices on this machine:") << '\n';
  if (devices.empty()) {
#ifdef _WIN32
    out << "  " << Tr("none found; a USB adapter shows up here once it is plugged in") << '\n';
#else
    out << "  " << Tr("none found; a USB adapter shows up here once it is plugged in (as /dev/ttyUSB0 or /dev/ttyACM0)")
        << '\n';
#endif
  }
  // Every number used by a port in effect is taken, so each device without a port is offered a
  // different, lowest free number. With COM1 and COM3 set, two such devices are offered COM2 and
  // COM4.
  std::set<int> taken;
  for (const PortDevice& port : ports) taken.insert(port.port);
  int next = 1;
  for (const SerialDevice& device : devices) {
    const std::string description = Describe(device);
    out << "  " << PathForConsole(device.node) << (description.empty() ? "" : "  " + description) << '\n';
    for (const std::filesystem::path& link : device.links) {
      out << "    " << Fill(Tr("link %1"), {PathForConsole(link)}) << '\n';
    }
    int number = 0;
    for (const PortDevice& port : ports) {
      if (!LeadsTo(port, device)) continue;
      out << "    " << Fill(Tr("%1 leads here (%2)"), {PortName(port.port), SourceText(port.source)}) << '\n';
      // When several ports lead to one device, the first in the sorted list, the lowest, is the
      // one suggested for ports.conf.
      if (number == 0) number = port.port;
    }
    if (number == 0) {
      while (taken.contains(next)) ++next;
      number = next;
      taken.insert(number);
    }
    out << "    " << Fill(Tr("for ports.conf: %1"), {PortName(number) + "=" + PathForConsole(StablePath(device))})
        << '\n';
  }
}

}  // namespace quillon::tools
