// k72 upload to a printer, on the upload tool's own workers under the terminal front end:
//
//   k72 upload firmware 'K-72 Receipt' main.K72FW --version 3000
//   k72 upload charset 'K-72 Receipt' latin.bmp --secondary --large
//   k72 upload wide 'K-72 Receipt' hanzi.K72WCS
//   k72 upload send 'K-72 Receipt' latin.K72BIN          (also: k72 upload binary ...)
//   k72 upload print-charset 'K-72 Receipt' --secondary
//   k72 upload print-wide 'K-72 Receipt' 1 --scale 2
//
// Each shows its four phases with a progress bar on standard error. The file is checked before
// the printer is touched: a file the toolbox cannot use is explained and nothing is sent.
#include "upload_printer_command.h"

#include <memory>
#include <string>

#include "commands.h"
#include "upload_files.h"
#include "upload_state.h"
#include "upload_template.h"
#include "upload_tool_workers.h"

namespace k72::cli {
namespace {

namespace ut = k72::uploadtool;

// One object holds the arguments of every subcommand here; each callback reads only the fields it
// uses. version is a firmware version code such as 3000; set and scale are the print-wide choices.
struct PrinterUploadOptions {
  std::string printer;
  std::string file;
  int version = 3000;
  bool secondary = false;
  bool large = false;
  int set = 1;
  int scale = 1;
};

// Reads the file as the worker will, so that an unusable file is explained before any byte
// goes to the printer.
void CheckFile(const std::string &kind, const PrinterUploadOptions &options) {
  const UploadFile file{kind, options.file, static_cast<uint16_t>(options.version),
                        options.secondary, options.large};
  // The kind's end function ends the session whenever CheckFile leaves, also when a later step
  // throws. A file StartUploadSession rejects throws before any session exists.
  std::unique_ptr<K72UploadSession, UploadEndFunction> session(StartUploadSession(file),
                                                               UploadEnd(kind));
  // For firmware, starting the session is the whole check. Only character sets are drained to look
  // at their glyphs.
  if (kind == "firmware") return;
  std::vector<uint8_t> stream;
  uint8_t *block = nullptr;
  uint16_t length = 0;
  // The get function is called with first = 1 once and 0 afterwards, and each block it hands out
  // is appended until it returns zero. The result is the whole block stream the worker reads from
  // the same file.
  for (int32_t first = 1; UploadGet(kind)(session.get(), first, &block, &length); first = 0)
    stream.insert(stream.end(), block, block + length);
  // Blank glyphs only warn; the upload still goes on.
  if (AllGlyphsBlank(stream)) std::fprintf(stderr, "%s\n", BlankGlyphsWarning(file.path).c_str());
}

// The checks run in this order, all before the printer is touched: option combinations, the
// firmware version for wide sets, the machine, then the file. Only then does the worker run, and
// afterwards the printer's status decides.
void UploadFileToPrinter(const std::string &kind, const PrinterUploadOptions &options) {
  if ((options.secondary || options.large) && kind != "charset")
    throw CommandError("--secondary and --large apply to charset uploads only");
  // For example, kind wide with --version 2010 stops here, before the machine is checked.
  if (kind == "wide" && options.version < 3000)
    throw CommandError(
        "wide character sets need firmware 3.00 or higher (--version 3000); an upload onto "
        "earlier firmware damages it");
  RequireMachine();
  CheckFile(kind, options);
  const auto code = static_cast<uint16_t>(options.version);
  if (kind == "firmware" || kind == "wide") {
    // Firmware and wide sets use the same parameters and differ only in the worker and its name.
    ut::FirmwareUploadParams params{code, options.file.c_str()};
    RunPrinterOperation(kind == "firmware" ? ut::FirmwareUploadWorker : ut::WideCharsetUploadWorker,
                        options.printer, &params,
                        kind == "firmware" ? "firmware upload" : "wide character set upload");
  } else {
    ut::CharsetUploadParams params{code, options.file.c_str(), options.secondary ? 1 : 0,
                                   options.large ? 1 : 0};
    RunPrinterOperation(ut::CharsetUploadWorker, options.printer, &params, "character set upload");
  }
  CheckUploadAccepted(options.printer);
}

// A binary file is sent unchanged, so it gets no HEX or bitmap check: it only has to exist and
// hold at least one byte. The printer's status is then checked as after the other uploads.
void SendBinary(const PrinterUploadOptions &options) {
  RequireMachine();
  RequireFile(options.file);
  if (ReadBytes(options.file).empty())
    throw CommandError(options.file +
                       " is empty: a binary upload file holds the blocks that "
                       "`k72 upload save` wrote");
  ut::BinaryUploadParams params{options.file.c_str()};
  RunPrinterOperation(ut::BinaryUploadWorker, options.printer, &params, "binary file upload");
  CheckUploadAccepted(options.printer);
}

// Adds the subcommand kind with the printer and file arguments every file upload takes. Send and
// binary get no --version. The caller adds flags and the callback to the returned command.
CLI::App *AddFileUpload(CLI::App &upload, const std::string &kind, const std::string &help,
                        const std::shared_ptr<PrinterUploadOptions> &options) {
  CLI::App *command = upload.add_subcommand(kind, help);
  command->add_option("PRINTER", options->printer, "A K-72 printer of the machine")->required();
  command->add_option("FILE", options->file, "The file to upload")->required();
  // Only the listed codes pass. capture_default_str shows the default 3000 in the help.
  if (kind != "binary" && kind != "send")
    command->add_option("--version", options->version, "firmware version code of the printer")
        ->check(CLI::IsMember({1300, 1310, 1320, 2000, 2010, 3000}))
        ->capture_default_str();
  return command;
}

}  // namespace

void RunPrinterOperation(K72Tb2Worker worker, const std::string &printer, void *parameters,
                         const std::string &what) {
  // Only a return of 1 counts as completed; any other result throws, naming the operation.
  if (K72Tb2_DioDoDialogIo(nullptr, 0, worker, printer.c_str(), parameters, 0) != 1)
    throw CommandError(what + " on " + Quote(printer) + " did not complete");
}

void AddUploadPrinterCommands(CLI::App &upload) {
  // Each callback captures this shared pointer, which keeps the options alive after this function
  // returns.
  auto options = std::make_shared<PrinterUploadOptions>();
  AddFileUpload(upload, "firmware",
                "Upload an Intel HEX firmware file (.K72FW, CR LF lines) to a printer", options)
      ->callback([options] { UploadFileToPrinter("firmware", *options); });
  CLI::App *charset = AddFileUpload(
      upload, "charset", "Upload a character set picture (Windows bitmap) to a printer", options);
  charset->add_flag("--secondary", options->secondary, "the secondary set (default primary)");
  charset->add_flag("--large", options->large,
                    "12 x 24 glyphs, a 416 x 200 picture (default 8 x 16, 288 x 136)");
  charset->callback([options] { UploadFileToPrinter("charset", *options); });
  AddFileUpload(upload, "wide",
                "Upload a wide character set picture to a printer (firmware 3.00 or higher, "
                "RS232 boards)",
                options)
      ->callback([options] { UploadFileToPrinter("wide", *options); });
  // Send and binary are two names for one command with the same callback.
  for (const char *name : {"send", "binary"}) {
    AddFileUpload(upload, name,
                  "Send a binary upload file (.K72BIN, from `k72 upload save`) to a printer "
                  "unchanged",
                  options)
        ->callback([options] { SendBinary(*options); });
  }

  CLI::App *print_charset = upload.add_subcommand(
      "print-charset", "Print all 256 codes of the primary or secondary set in eight sizes");
  print_charset->add_option("PRINTER", options->printer, "A K-72 printer of the machine")
      ->required();
  print_charset->add_flag("--secondary", options->secondary, "the secondary set");
  print_charset->callback([options] {
    RequireMachine();
    ut::CharsetPrintoutParams params{options->secondary ? 1 : 0};
    RunPrinterOperation(ut::PrintCharsetWorker, options->printer, &params,
                        "character set printout");
  });

  CLI::App *print_wide =
      upload.add_subcommand("print-wide", "Print the codes of a wide character set in rows");
  print_wide->add_option("PRINTER", options->printer, "A K-72 printer of the machine")->required();
  print_wide
      ->add_option("SET", options->set,
                   "1 standard 24 x 24, 2 GB2312 24 x 24, 3 standard 20 x 20, 4 KS5601 20 x 20")
      ->required()
      ->check(CLI::Range(1, 4));
  print_wide->add_option("--scale", options->scale, "character size 1 to 4")
      ->check(CLI::Range(1, 4))
      ->capture_default_str();
  print_wide->callback([options] {
    RequireMachine();
    // CLI11 has already limited set and scale to 1 to 4 before this runs.
    ut::WidePrintoutParams params{options->set, 0, options->scale};
    RunPrinterOperation(ut::PrintWideCharsetWorker, options->printer, &params,
                        "wide character set printout");
  });

  AddUploadTemplateCommand(upload);
}

}  // namespace k72::cli
