/*
 * Validates a port's device text with the port monitor's own parser before k72 stores it. It
 * throws UsageError for a bad form and only prints a note for a missing serial or pty path.
 */
#include "device_check.h"

#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "device_address.h"

namespace k72::cli {

void CheckDevice(const std::string &device) {
  if (device.empty()) return;
  std::string error;
  const std::optional<monitor::DeviceAddress> address = monitor::ParseDeviceAddress(device, &error);
  if (!address)
    throw UsageError("invalid device: " + Printable(error) +
                     (error.find("tcp:HOST:PORT") == std::string::npos
                          ? std::string(" (accepted: ") + kDeviceForms + ")"
                          : std::string()));
  std::error_code ec;
  // TCP addresses are not checked for reachability here.
  if (address->kind != monitor::DeviceAddress::Kind::kTcp &&
      !std::filesystem::exists(address->path, ec))
    std::fprintf(stderr, "note: %s does not exist yet; the port monitor waits for it\n",
                 Printable(address->path).c_str());
}

}  // namespace k72::cli
