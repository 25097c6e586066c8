// k72 print PRINTER --text/--image/--qr/--cut/--feed: a ticket built from the command line's
// content, spooled through the SDK as one document.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "K72SDK.h"
#include "commands.h"
#include "print_content.h"

namespace k72::cli {
namespace {

struct OpenDocument {
  DocumentHandle handle;
  ~OpenDocument() { K72Sdk_DmEndDocument(handle); }
};

void Add(DocumentHandle document, const std::vector<uint8_t> &bytes) {
  if (!bytes.empty() &&
      !K72Sdk_DmAddDocumentData(document, bytes.data(), static_cast<uint32_t>(bytes.size())))
    throw CommandError("not enough memory for " + std::to_string(bytes.size()) + " bytes");
}

// The document's name: the first text or picture file's name, else what the ticket is.
std::string DocumentName(const ContentOptions &options) {
  for (const auto *files : {&options.texts, &options.images})
    for (const std::string &file : *files)
      if (file != "-") return std::filesystem::path(file).filename().string();
  if (!options.qrs.empty()) return "QR code";
  if (!options.texts.empty()) return "text";
  return "ticket end";
}

}  // namespace

void PrintContent(const std::string &printer, const std::string &file,
                  const ContentOptions &options, const CLI::App &command, bool raw) {
  if (!file.empty())
    throw UsageError(
        "FILE is printed unchanged: give either FILE or --text, --image, --qr, "
        "--cut and --feed");
  RequireMachine();
  const std::vector<uint8_t> content = BuildContent(options, command);
  const std::vector<uint8_t> end = TicketEnd(options);
  const std::string name = DocumentName(options);
  OpenDocument document{K72Sdk_DmStartDocument(printer.c_str(), name.c_str())};
  if (document.handle == nullptr)
    throw CommandError(Quote(printer) + " is not a K-72 printer of this machine (error " +
                       std::to_string(K72Pf_GetLastError()) + ")");
  if (!raw) K72Sdk_DmAddDocumentInitialSettings(document.handle);
  Add(document.handle, content);
  // The closing commands (their feed included) come before the ticket end, so the cut is last.
  if (!raw) K72Sdk_DmAddDocumentFinalSettings(document.handle);
  Add(document.handle, end);
  const uint8_t job = K72Sdk_DmPrintDocument(document.handle);
  if (job == K72_JOB_NONE)
    throw CommandError(Quote(printer) + " could not take the job (no job number)");
  uint32_t total = 0, length = 0;
  for (int32_t i = 0; K72Sdk_DmGetDocumentData(document.handle, &length, i) != nullptr; ++i)
    total += length;
  std::printf("spooled %s on %s as job %02u (%zu bytes of content, %u in all)\n",
              Quote(name).c_str(), printer.c_str(), job, content.size() + end.size(), total);
}

}  // namespace k72::cli
