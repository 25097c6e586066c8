// Jobs per second submitted to a CUPS queue through the SDK (K72Sdk_DmPrintDocument of a receipt
// of about 1 KiB), against the same bytes submitted with `lp -o raw` in the same run, and against
// the SDK on the machine's own (local) spooler. The queues are paused while jobs are submitted,
// so the figure is the submission alone; every queue is purged afterwards.
//
//   K72CupsBench [JOBS]        # needs root: starts a private scheduler with scripts/private-cupsd
//                              # (or uses $K72_TEST_CUPS_SERVER)
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/spooler.h"
#include "K72Platform/spooler_cups.h"
#include "K72SDK.h"

namespace {

namespace fs = std::filesystem;
namespace kp = k72::platform;

constexpr char kDriver[] = "VOLKENROD K-72 THERMAL PRINTER";

std::string Run(const std::string &command, int *code = nullptr) {
  FILE *pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// A fresh machine (K72_MACHINE) with the K-72 driver, a port and printer on it; CUPS when server
// is given.
bool MakeMachine(const fs::path &root, const std::string &printer, const std::string *server) {
  fs::remove_all(root);
  ::setenv("K72_MACHINE", root.c_str(), 1);
  if (!kp::InitMachine(root)) return false;
  if (server && kp::WriteSpoolerChoice(root, {kp::SpoolerKind::kCups, *server}) != 0) return false;
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  kp::DriverInfo driver;
  driver.name = kDriver;
  driver.environment = std::string(kp::kEnvironment);
  kp::NewPrinter added;
  added.name = printer;
  added.port = "K72PORT1";
  added.driver = kDriver;
  return spooler && spooler->AddDriver(driver) && spooler->AddPort("K72PORT1", "tcp:127.0.0.1:9") &&
         spooler->AddPrinter(added);
}

bool Control(const std::string &printer, uint32_t command) {
  K72PrinterHandle *handle = kp::OpenPrinter(printer, kp::kPrinterAllAccess);
  const bool ok = handle && kp::ControlPrinter(handle, command);
  kp::ClosePrinter(handle);
  return ok;
}

DocumentHandle Receipt(const std::string &printer) {
  DocumentHandle d = K72Sdk_DmStartDocument(printer.c_str(), "Bench");
  K72Sdk_DcAddPrinterReset(d);
  K72Sdk_DcAddText(d, "CAFE K-72 - BENCHMARK BRANCH");
  K72Sdk_DcAddLineFeed(d, 2);
  for (int i = 0; i < 16; ++i) {
    K72Sdk_DcAddText(d, "Espresso doppio with oat milk and a biscotto on the side   2.40");
    K72Sdk_DcAddLineFeed(d, 1);
  }
  K72Sdk_DcAddForwardLineFeed(d, 4);
  K72Sdk_DcAddCutterCommand(d, 1, 1, 0);
  return d;
}

// Seconds for jobs receipts printed with the SDK; negative when one failed.
double SdkRun(const std::string &printer, int jobs) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < jobs; ++i) {
    DocumentHandle d = Receipt(printer);
    const uint8_t job = K72Sdk_DmPrintDocument(d);
    K72Sdk_DmEndDocument(d);
    if (job > 30) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for jobs submissions of the receipt's bytes with lp -o raw.
double LpRun(const std::string &printer, const fs::path &file, int jobs) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < jobs; ++i) {
    int code = -1;
    Run("lp -d " + printer + " -o raw -t 'Bench [" + std::to_string(i % 31) + "]' '" +
            file.string() + "' >/dev/null 2>&1",
        &code);
    if (code != 0) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Line(const char *what, int jobs, double seconds) {
  if (seconds < 0) {
    std::printf("%-44s failed\n", what);
  } else {
    std::printf("%-44s %6d jobs  %8.3f s  %9.1f jobs/s\n", what, jobs, seconds, jobs / seconds);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const int jobs = argc > 1 ? std::atoi(argv[1]) : 200;
  if (jobs <= 0) {
    std::fprintf(stderr, "usage: %s [JOBS]\n", argv[0]);
    return 2;
  }
  const fs::path scratch =
      fs::temp_directory_path() / ("k72-cups-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  std::string server;
  fs::path cupsd;
  if (const char *given = std::getenv("K72_TEST_CUPS_SERVER"); given && *given) {
    server = given;
  } else {
    cupsd = scratch / "cupsd";
    int code = -1;
    const std::string out = Run(std::string(K72_PRIVATE_CUPSD_SCRIPT) + " start '" +
                                    cupsd.string() + "' '" + K72_CUPS_BACKEND_PROGRAM + "' 2>&1",
                                &code);
    if (code != 0) {
      std::fprintf(stderr, "cannot start a private CUPS scheduler:\n%s", out.c_str());
      return 1;
    }
    server = out.substr(out.find('=') + 1);
    server.erase(server.find('\n'));
  }
  ::setenv("CUPS_SERVER", server.c_str(), 1);

  int failed = 0;
  // The local spooler.
  if (!MakeMachine(scratch / "local", "K72-Bench-Local", nullptr)) {
    std::fprintf(stderr, "cannot set up the local machine\n");
    return 1;
  }
  const double local = SdkRun("K72-Bench-Local", jobs);
  Control("K72-Bench-Local", kp::kPrinterControlPurge);

  // CUPS: the SDK, then lp -o raw with the same bytes, into one paused queue.
  const std::string queue = "K72-Bench-" + std::to_string(getpid());
  if (!MakeMachine(scratch / "cups", queue, &server) || !Control(queue, kp::kPrinterControlPause)) {
    std::fprintf(stderr, "cannot set up the CUPS machine (error %u)\n", kp::LastError());
    failed = 1;
  } else {
    DocumentHandle d = Receipt(queue);
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
    for (int32_t i = 0; const uint8_t *data = K72Sdk_DmGetDocumentData(d, &length, i); ++i)
      bytes.insert(bytes.end(), data, data + length);
    K72Sdk_DmEndDocument(d);
    const fs::path file = scratch / "receipt.prn";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    const double sdk = SdkRun(queue, jobs);
    Control(queue, kp::kPrinterControlPurge);
    const double lp = LpRun(queue, file, jobs);
    Control(queue, kp::kPrinterControlPurge);
    std::printf("receipt of %zu bytes, %d jobs each, CUPS server %s\n", bytes.size(), jobs,
                server.c_str());
    Line("SDK on CUPS (K72Sdk_DmPrintDocument)", jobs, sdk);
    Line("lp -o raw on CUPS (one lp process a job)", jobs, lp);
    Line("SDK on the local spooler", jobs, local);
    if (sdk > 0 && lp > 0) std::printf("SDK on CUPS / lp -o raw: %.2f\n", lp / sdk);
    if (sdk > 0 && local > 0) std::printf("SDK on CUPS / local spooler: %.3f\n", local / sdk);
    Run("lpadmin -x " + queue);
    failed = sdk < 0 || lp < 0 || local < 0;
  }
  if (!cupsd.empty()) Run(std::string(K72_PRIVATE_CUPSD_SCRIPT) + " stop '" + cupsd.string() + "'");
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return failed;
}
