// k72 print PRINTER FILE [--raw] and k72 printers: printing a file's bytes (or standard input's,
// FILE "-") as one job numbered like the SDK's documents, between the commands of the printer's
// settings, and listing the K-72 printers the way applications find them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "K72SDK.h"
#include "K72SDK_cxx.h"
#include "commands.h"
#include "job_stream.h"
#include "output.h"
#include "print_content.h"
#include "printer_state.h"

namespace k72::cli {
namespace {

// Owns a document until the command ends.
struct Document {
  DocumentHandle handle;
  // The destructor ends the document whether the scope exits normally or through a thrown
  // CommandError.
  ~Document() { K72Sdk_DmEndDocument(handle); }
};

// The bytes a document holds.
std::vector<uint8_t> DocumentBytes(DocumentHandle document) {
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  // Chunks are fetched by index from 0 until the SDK returns null, and each chunk's length comes
  // back through `length`.
  for (int32_t i = 0;; ++i) {
    const uint8_t *chunk = K72Sdk_DmGetDocumentData(document, &length, i);
    if (chunk == nullptr) break;
    bytes.insert(bytes.end(), chunk, chunk + length);
  }
  return bytes;
}

// The commands the printer's settings put before and after a document's data.
void SettingsCommands(const std::string &printer, std::vector<uint8_t> *opening,
                      std::vector<uint8_t> *closing) {
  // Uses two separate documents: the first gives the opening commands from the initial settings,
  // the second the closing ones from the final settings. Each document is ended when its pass of
  // the loop ends.
  for (int part = 0; part < 2; ++part) {
    Document document{K72Sdk_DmStartDocument(printer.c_str(), "settings")};
    // A null handle means the SDK would not open a document for this printer. K72Pf_GetLastError
    // gives the code that is shown.
    if (document.handle == nullptr)
      throw CommandError("'" + Printable(printer) +
                         "' is not a K-72 printer of this machine (error " +
                         std::to_string(K72Pf_GetLastError()) + ")");
    if (part == 0) K72Sdk_DmAddDocumentInitialSettings(document.handle);
    if (part == 1) K72Sdk_DmAddDocumentFinalSettings(document.handle);
    *(part == 0 ? opening : closing) = DocumentBytes(document.handle);
  }
}

// The file (or standard input, "-") goes into the job as it is read: memory stays bounded.
void Print(const std::string &printer, const std::string &file, bool raw) {
  RequireMachine();
  InputFile input(file);
  std::vector<uint8_t> opening, closing;
  if (raw) {
    // --raw still opens a document, only to check that this is a K-72 printer before any input is
    // spooled. In that case opening and closing stay empty.
    Document check{K72Sdk_DmStartDocument(printer.c_str(), "check")};
    if (check.handle == nullptr)
      throw CommandError("'" + Printable(printer) +
                         "' is not a K-72 printer of this machine (error " +
                         std::to_string(K72Pf_GetLastError()) + ")");
  } else {
    SettingsCommands(printer, &opening, &closing);
  }
  uint64_t from_input = 0;
  // from_input counts only the bytes taken from the input, and the returned value is the job's
  // number.
  const uint8_t job = SpoolStreamed(printer, input.name(), opening, input, closing, &from_input);
  // The total adds the settings bytes. For example, 1000 bytes from the file with 12 opening and 4
  // closing bytes prints 1016.
  std::printf("spooled %s on %s as job %02u (%llu bytes of the file, %llu in all)\n",
              input.shown().c_str(), Printable(printer).c_str(), job,
              static_cast<unsigned long long>(from_input),
              static_cast<unsigned long long>(from_input + opening.size() + closing.size()));
  NoteWhenNoMonitor(printer);
}

void ListK72Printers(bool json) {
  RequireMachine();
  const std::vector<std::string> names = k72::sdk::ListK72Printers();
  if (json) {
    JsonOut out;
    out.BeginObject().Strings("printers", names).EndObject();
    out.Print();
    return;
  }
  // An empty list prints a hint on adding a printer, while JSON gives an empty array.
  if (names.empty())
    std::printf(
        "no K-72 printer on this machine (add one with: k72 printer add NAME --port PORT)\n");
  for (const std::string &name : names) std::printf("%s\n", name.c_str());
}

}  // namespace

void AddPrintCommands(CLI::App &app) {
  CLI::App *print = app.add_subcommand(
      "print",
      "Print a file's bytes as one document, opened and closed with the printer's settings");
  // Held in shared_ptrs because CLI11 writes them during parsing and the callback runs later.
  auto printer = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  auto raw = std::make_shared<bool>(false);
  print->add_option("PRINTER", *printer, "A K-72 printer of the machine")->required();
  print->add_option("FILE", *file,
                    "The file whose bytes are printed unchanged, - for standard input (or give "
                    "--text, --image, --qr)");
  print->add_flag("--raw", *raw, "Send only the file's bytes, without the settings' commands");
  auto content = AddContentOptions(print);
  print->callback([=] {
    // Any content option, including --cut or --feed, switches to PrintContent, which also receives
    // FILE and --raw. Otherwise FILE is needed and its bytes are printed.
    if (content->Given()) return PrintContent(*printer, *file, *content, *print, *raw);
    if (file->empty()) throw CommandError("give a FILE to print, or --text, --image or --qr");
    Print(*printer, *file, *raw);
  });

  CLI::App *printers =
      app.add_subcommand("printers", "List the K-72 printers, as applications see them");
  auto json = std::make_shared<bool>(false);
  printers->add_flag("--json", *json, "Write the list as JSON: {\"printers\": [NAMES]}");
  printers->callback([json] { ListK72Printers(*json); });
}

}  // namespace k72::cli
