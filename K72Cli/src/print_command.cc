// k72 print PRINTER FILE [--raw] and k72 printers: printing a file's bytes through the SDK as one
// document, and listing the K-72 printers the way applications find them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "K72SDK.h"
#include "commands.h"

namespace k72::cli {
namespace {

std::vector<uint8_t> ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandError("cannot read '" + path + "': no such file or not readable");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw CommandError("cannot read '" + path + "'");
  return bytes;
}

// Owns a document until the command ends.
struct Document {
  DocumentHandle handle;
  ~Document() { K72Sdk_DmEndDocument(handle); }
};

void Print(const std::string &printer, const std::string &file, bool raw) {
  RequireMachine();
  const std::vector<uint8_t> bytes = ReadWholeFile(file);
  if (bytes.empty()) throw CommandError("'" + file + "' is empty: nothing to print");
  const std::string name = std::filesystem::path(file).filename().string();
  Document document{K72Sdk_DmStartDocument(printer.c_str(), name.c_str())};
  if (document.handle == nullptr)
    throw CommandError("'" + printer + "' is not a K-72 printer of this machine (error " +
                       std::to_string(K72Pf_GetLastError()) + ")");
  if (!raw) K72Sdk_DmAddDocumentInitialSettings(document.handle);
  if (!K72Sdk_DmAddDocumentData(document.handle, bytes.data(), static_cast<uint32_t>(bytes.size())))
    throw CommandError("not enough memory for " + std::to_string(bytes.size()) + " bytes");
  if (!raw) K72Sdk_DmAddDocumentFinalSettings(document.handle);
  const uint8_t job = K72Sdk_DmPrintDocument(document.handle);
  if (job == K72_JOB_NONE)
    throw CommandError("'" + printer + "' could not take the job (no job number)");
  uint32_t total = 0, length = 0;
  for (int32_t i = 0; K72Sdk_DmGetDocumentData(document.handle, &length, i) != nullptr; ++i)
    total += length;
  std::printf("spooled %s on %s as job %02u (%zu bytes of the file, %u in all)\n", name.c_str(),
              printer.c_str(), job, bytes.size(), total);
}

void ListK72Printers() {
  RequireMachine();
  PrinterEnumHandle printers = K72Sdk_PmStartEnumPrinter();
  if (printers == nullptr) {
    std::printf(
        "no K-72 printer on this machine (add one with: k72 printer add NAME --port PORT)\n");
    return;
  }
  for (const char *name = K72Sdk_PmEnumPrinter(printers, 1); name != nullptr;
       name = K72Sdk_PmEnumPrinter(printers, 0))
    std::printf("%s\n", name);
  K72Sdk_PmEndEnumPrinter(printers);
}

}  // namespace

void AddPrintCommands(CLI::App &app) {
  CLI::App *print = app.add_subcommand(
      "print",
      "Print a file's bytes as one document, opened and closed with the printer's settings");
  auto printer = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  auto raw = std::make_shared<bool>(false);
  print->add_option("PRINTER", *printer, "A K-72 printer of the machine")->required();
  print->add_option("FILE", *file, "The file whose bytes are printed unchanged")->required();
  print->add_flag("--raw", *raw, "Send only the file's bytes, without the settings' commands");
  print->callback([=] { Print(*printer, *file, *raw); });

  CLI::App *printers =
      app.add_subcommand("printers", "List the K-72 printers, as applications see them");
  printers->callback([] { ListK72Printers(); });
}

}  // namespace k72::cli
