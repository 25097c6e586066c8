// Receipts per second through the SDK: about 40 document commands make a receipt of about 1 KiB,
// printed with K72Sdk_DmPrintDocument as one job on the local spooler (job number, status bits
// under the global lock, spool file). The floor is the same bytes written to a plain file
// (create, write, close, rename) in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "bench_machine.h"

namespace {

namespace kp = k72::platform;

constexpr char kPrinter[] = "K-72 Bench";

// A throwaway machine with one K-72 printer for the whole run.
k72::bench::BenchMachine &Machine() {
  static k72::bench::BenchMachine machine("k72-print-bench");
  static const bool ready =
      machine.ok() && machine.AddPrinter(kPrinter, "K72PORT1", "tcp:127.0.0.1:9");
  if (!ready) std::abort();
  return machine;
}

// About 40 commands, about 1 KiB.
DocumentHandle BuildReceipt() {
  static const uint8_t ean[] = "400638133393";
  DocumentHandle d = K72Sdk_DmStartDocument(kPrinter, "Bench");
  K72Sdk_DcAddPrinterReset(d);
  K72Sdk_DcAddPrintMode(d, 3);
  K72Sdk_DcAddText(d, "CAFE K-72 - BENCHMARK BRANCH");
  K72Sdk_DcAddLineFeed(d, 2);
  K72Sdk_DcAddPrintMode(d, 0);
  K72Sdk_DcAddHorizontalTabPos(d, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int i = 0; i < 14; ++i) {
    K72Sdk_DcAddText(d, "Espresso doppio with oat milk and a biscotto on the side\t1\t2.40");
    K72Sdk_DcAddLineFeed(d, 1);
  }
  K72Sdk_DcAddEnableReversePrinting(d);
  K72Sdk_DcAddText(d, "TOTAL\t\t33.60");
  K72Sdk_DcAddDisableReversePrinting(d);
  K72Sdk_DcAddLineFeed(d, 2);
  K72Sdk_DcAddBarCodeHeight(d, 60);
  K72Sdk_DcAddBarCodeSubTitle(d, 1, 2);
  K72Sdk_DcAddBarCodePrint(d, 'C', 12, ean, 1);
  K72Sdk_DcAddForwardLineFeed(d, 4);
  K72Sdk_DcAddCutterCommand(d, 1, 1, 0);
  return d;
}

std::vector<uint8_t> ReceiptBytes() {
  DocumentHandle d = BuildReceipt();
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  for (int32_t i = 0;; ++i) {
    const uint8_t *data = K72Sdk_DmGetDocumentData(d, &length, i);
    if (!data) break;
    bytes.insert(bytes.end(), data, data + length);
  }
  K72Sdk_DmEndDocument(d);
  return bytes;
}

void PurgeQueue() {
  K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  kp::ControlPrinter(printer, kp::kPrinterControlPurge);
  kp::ClosePrinter(printer);
}

void BM_BuildAndPrintReceipt(benchmark::State &state) {
  Machine();
  for (auto _ : state) {
    DocumentHandle d = BuildReceipt();
    if (K72Sdk_DmPrintDocument(d) == K72_JOB_NONE) state.SkipWithError("print failed");
    K72Sdk_DmEndDocument(d);
    if (state.iterations() % 512 == 0) {
      state.PauseTiming();
      PurgeQueue();
      state.ResumeTiming();
    }
  }
  PurgeQueue();  // after the timed loop
  state.counters["receipts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(ReceiptBytes().size());
}
BENCHMARK(BM_BuildAndPrintReceipt)->UseRealTime();

void BM_WriteSameBytesToAFile(benchmark::State &state) {
  const std::vector<uint8_t> bytes = ReceiptBytes();
  const std::filesystem::path dir = Machine().root() / "floor";
  std::filesystem::create_directories(dir);
  const std::string temp = (dir / "receipt.tmp").string();
  uint64_t n = 0;
  for (auto _ : state) {
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string final_name =
        (dir / ("receipt" + std::to_string(n++ % 512) + ".spl")).string();
    std::rename(temp.c_str(), final_name.c_str());
  }
  state.counters["receipts/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteSameBytesToAFile)->UseRealTime();

}  // namespace
