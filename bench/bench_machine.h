// A throwaway machine for one benchmark run: a fresh folder under the temporary folder, named by
// K72_MACHINE and initialised, removed with everything in it when the program ends; and K-72
// printers on it, each on a port of the K-72 monitor that leads to a device.
//
//   k72::bench::BenchMachine &Machine() {
//     static k72::bench::BenchMachine machine("k72-print-bench");
//     if (!machine.ok() || !machine.AddPrinter("K-72 Bench", "K72PORT1", "tcp:127.0.0.1:9"))
//       std::abort();
//     return machine;
//   }
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "K72Platform/machine.h"
#include "K72Platform/spooler.h"

namespace k72::bench {

inline constexpr const char *kK72Driver = "VOLKENROD K-72 THERMAL PRINTER";

class BenchMachine {
 public:
  // Makes the folder (its name starts with tag) and the machine in it; ok() tells whether both
  // worked.
  explicit BenchMachine(std::string_view tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    ::setenv("K72_MACHINE", root_.c_str(), 1);
    ok_ = static_cast<bool>(k72::platform::InitMachine(root_));
  }
  ~BenchMachine() {
    if (root_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  BenchMachine(const BenchMachine &) = delete;
  BenchMachine &operator=(const BenchMachine &) = delete;

  bool ok() const { return ok_; }
  const std::filesystem::path &root() const { return root_; }

  // Adds the K-72 driver (with the first printer), a port of the K-72 monitor that leads to
  // device, and printer on that port; false when a step fails.
  bool AddPrinter(std::string_view printer, std::string_view port, std::string_view device) {
    std::shared_ptr<k72::platform::SpoolerBackend> spooler = k72::platform::MachineSpooler();
    if (!spooler) return false;
    if (!driver_added_) {
      k72::platform::DriverInfo driver;
      driver.name = kK72Driver;
      driver.environment = std::string(k72::platform::kEnvironment);
      if (!spooler->AddDriver(driver)) return false;
      driver_added_ = true;
    }
    k72::platform::NewPrinter added;
    added.name = printer;
    added.port = port;
    added.driver = kK72Driver;
    return spooler->AddPort(port, device) && spooler->AddPrinter(added);
  }

 private:
  std::filesystem::path root_;
  bool ok_ = false;
  bool driver_added_ = false;
};

}  // namespace k72::bench
