// What the CUPS tests run on: one private CUPS scheduler for the whole test binary, and a
// temporary machine set up to print through it.
//
// The scheduler is the one named by K72_TEST_CUPS_SERVER (CI starts it with
// scripts/private-cupsd), else one this binary starts with that script in a temporary folder and
// stops at its end. Where no scheduler can run here (not root, no cupsd) the tests that need one
// skip, saying why.
//
//   CupsMachine machine;                                  // K72_MACHINE and CUPS_SERVER set
//   machine.AddPrinter("K72-Till", "K72PORT1", "tcp:127.0.0.1:9100");
//   std::string out = RunCommand("lpstat -o K72-Till");
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/spooler.h"
#include "K72Platform/spooler_cups.h"
#include "temp_machine.h"

namespace k72::cups::testing {

inline constexpr char kK72Driver[] = "VOLKENROD K-72 THERMAL PRINTER";

// Runs a shell command; its standard output (and standard error, when asked), and its exit code.
inline std::string RunCommand(const std::string &command, int *exit_code = nullptr,
                              bool with_errors = true) {
  FILE *pipe = ::popen((command + (with_errors ? " 2>&1" : "")).c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

class PrivateCups : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char *given = std::getenv("K72_TEST_CUPS_SERVER"); given && *given) {
      server() = given;
    } else {
      dir_ = std::filesystem::temp_directory_path() / ("k72-cupsd-" + std::to_string(::getpid()));
      int code = 0;
      const std::string out = RunCommand(std::string(K72_PRIVATE_CUPSD_SCRIPT) + " start '" +
                                             dir_.string() + "' '" + K72_CUPS_BACKEND_PROGRAM + "'",
                                         &code);
      const size_t at = out.find("CUPS_SERVER=");
      if (code == 0 && at != std::string::npos) {
        server() = out.substr(at + 12, out.find('\n', at) - at - 12);
      } else if (code == 2) {
        why() = "no private CUPS scheduler can run here: " + out;
      } else {
        // The scheduler could run here but did not start: that is a failure, not a skip.
        ADD_FAILURE() << "the private CUPS scheduler did not start:\n" << out;
        why() = "the private CUPS scheduler did not start";
      }
    }
    if (!server().empty()) ::setenv("CUPS_SERVER", server().c_str(), 1);
  }
  void TearDown() override {
    if (!dir_.empty())
      RunCommand(std::string(K72_PRIVATE_CUPSD_SCRIPT) + " stop '" + dir_.string() + "'");
  }

  // The scheduler's socket, or empty when there is none.
  static std::string &server() {
    static std::string value;
    return value;
  }
  static std::string &why() {
    static std::string value = "the private CUPS scheduler was not set up";
    return value;
  }

 private:
  std::filesystem::path dir_;
};

#define K72_REQUIRE_CUPS()                                      \
  do {                                                          \
    if (::k72::cups::testing::PrivateCups::server().empty())    \
      GTEST_SKIP() << ::k72::cups::testing::PrivateCups::why(); \
  } while (0)

// A temporary machine that prints through the private scheduler, with the K-72 driver. Queues it
// added are deleted with it.
class CupsMachine {
 public:
  CupsMachine() {
    platform::SpoolerChoice choice{platform::SpoolerKind::kCups, PrivateCups::server()};
    EXPECT_EQ(platform::WriteSpoolerChoice(machine_.root(), choice), 0u);
    spooler_ = platform::MachineSpooler();
    EXPECT_NE(spooler_, nullptr);
    platform::DriverInfo driver;
    driver.name = kK72Driver;
    driver.environment = std::string(platform::kEnvironment);
    EXPECT_TRUE(spooler_ && spooler_->AddDriver(driver));
  }
  ~CupsMachine() {
    for (const std::string &queue : queues_) RunCommand("lpadmin -x '" + queue + "'");
  }
  CupsMachine(const CupsMachine &) = delete;
  CupsMachine &operator=(const CupsMachine &) = delete;

  // Adds the port (or gives it the device) and the printer, a CUPS queue.
  ::testing::AssertionResult AddPrinter(const std::string &name, const std::string &port,
                                        const std::string &device) {
    platform::PortInfo existing;
    const bool port_ok = spooler_->GetPort(port, &existing) ? spooler_->SetPortDevice(port, device)
                                                            : spooler_->AddPort(port, device);
    if (!port_ok)
      return ::testing::AssertionFailure() << "port " << port << ": " << platform::LastError();
    platform::NewPrinter printer;
    printer.name = name;
    printer.port = port;
    printer.driver = kK72Driver;
    queues_.push_back(name);
    if (!spooler_->AddPrinter(printer))
      return ::testing::AssertionFailure() << "printer " << name << ": " << platform::LastError();
    return ::testing::AssertionSuccess();
  }
  // A queue this machine did not make (deleted with the machine all the same).
  void Forget(const std::string &queue) { queues_.push_back(queue); }

  const std::filesystem::path &root() const { return machine_.root(); }
  platform::SpoolerBackend &spooler() { return *spooler_; }

 private:
  TempMachine machine_;
  std::shared_ptr<platform::SpoolerBackend> spooler_;
  std::vector<std::string> queues_;
};

}  // namespace k72::cups::testing
