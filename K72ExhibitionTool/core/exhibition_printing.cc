/*
 * Builds and prints the exhibition's documents through the K72 SDK. Each print function starts a
 * document on a named printer, adds the shared opening of speed, quality and energy correction,
 * adds its content and hands the document to the spooler. The document is ended when its owning
 * handle leaves scope, whether printing worked or not. The steps are chained with &&, so the first
 * failing step skips the rest and the function reports failure. The text helpers format panel
 * values with zero-padded widths.
 */
#include "exhibition_printing.h"

#include <K72SDK.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace k72::exhibition {
namespace {

// Lets unique_ptr call K72Sdk_DmEndDocument on a started document when it is released.
struct DocumentCloser {
  void operator()(DocumentHandle doc) const { K72Sdk_DmEndDocument(doc); }
};
using Document = std::unique_ptr<std::remove_pointer_t<DocumentHandle>, DocumentCloser>;

Document StartDocument(const std::string &printer, const char *name) {
  // A null handle from the SDK gives an empty Document. unique_ptr never calls the closer on it,
  // and callers test it with `doc &&` before adding anything.
  return Document(K72Sdk_DmStartDocument(printer.c_str(), name));
}

// The opening every document of the tool shares: speed, quality, energy correction.
bool AddOpening(DocumentHandle doc, int speed, int density) {
  // Only the low byte of the speed is sent; speeds from LimitSpeed (50 to 250) fit in it
  // unchanged. Quality is always 0.
  return K72Sdk_DcAddPrintSpeedExtended(doc, static_cast<uint8_t>(speed & 0xFF)) &&
         K72Sdk_DcAddPrintQuality(doc, 0) &&
         K72Sdk_DcAddImprEnergyCorrection(doc, EnergyCorrection(density));
}

// Large rotated text, the two lines, and a long feed so the label comes out readable.
bool AddLabel(DocumentHandle doc, const char *title, const std::string &value) {
  // The print mode is set back to 0 after the two label lines. The final 45-step feed comes after
  // that.
  return K72Sdk_DcAddRotation(doc, 48, 0) && K72Sdk_DcAddPrintMode(doc, 35) &&
         K72Sdk_DcAddForwardLineFeed(doc, 1) && K72Sdk_DcAddText(doc, title) &&
         K72Sdk_DcAddText(doc, value.c_str()) && K72Sdk_DcAddPrintMode(doc, 0) &&
         K72Sdk_DcAddForwardLineFeed(doc, 45);
}

bool Print(DocumentHandle doc) {
  // Only a result of exactly 1 counts as handed to the spooler.
  return K72Sdk_DmPrintDocument2(doc) == 1;
}

std::string Format(const char *format, int value) {
  // snprintf cuts any text longer than 31 characters; every format here stays well below that.
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

int LimitSpeed(int speed) {
  return std::clamp(speed, 50, 250);
}

int LimitDensity(int density) {
  return std::clamp(density, -100, 100);
}

uint8_t EnergyCorrection(int density) {
  // Integer division truncates toward zero: density 10 gives 8 + 80 = 88, and -15 gives -12 + 80 =
  // 68. The clamp keeps densities beyond ±100 within 0 to 160.
  return static_cast<uint8_t>(std::clamp(density * 80 / 100 + 80, 0, 160));
}

std::string SpeedText(int speed) {
  // Precision 3 pads with zeros, so 50 gives "050 mm/sec".
  return Format("%3.3d mm/sec", speed);
}

std::string DensityText(int density) {
  // The + flag always shows the sign, so 10 gives "+010 %" and 0 gives "+000 %". %% prints one
  // percent sign.
  return Format("%+3.3d %%", density);
}

std::string SpoolerText(int job_count) {
  // Any negative count is shown as unknown.
  if (job_count < 0) return "UNDEFINED";
  if (job_count == 0) return "EMPTY";
  return Format("%2.2d jobs", job_count);
}

bool PrintSpeedLabel(const std::string &printer, int speed, int density) {
  Document doc = StartDocument(printer, "K72 Speed");
  // The speed label alone feeds one step back and then one step forward before the label text.
  return doc && AddOpening(doc.get(), speed, density) &&
         K72Sdk_DcAddBackwardPaperFeed(doc.get(), 1) &&
         K72Sdk_DcAddForwardPaperFeed(doc.get(), 1) &&
         AddLabel(doc.get(), "    PRINT SPEED\n", Format("    %3.3d mm/sec", speed)) &&
         Print(doc.get());
}

bool PrintDensityLabel(const std::string &printer, int speed, int density) {
  Document doc = StartDocument(printer, "K72 Density");
  return doc && AddOpening(doc.get(), speed, density) &&
         AddLabel(doc.get(), "   PRINT DENSITY\n", Format("      %+3.3d %%", density)) &&
         Print(doc.get());
}

TicketResult PrintTicketFile(const std::string &printer, const std::filesystem::path &file,
                             int speed, int density) {
  std::error_code error;
  // Passing an error_code keeps the check from throwing. A path that does not exist, cannot be
  // checked or is not a regular file all count as missing.
  if (!std::filesystem::is_regular_file(file, error)) return TicketResult::kMissing;
  std::ifstream in(file, std::ios::binary);
  if (!in) return TicketResult::kUnreadable;
  // Reads the whole file as raw bytes. in.bad() afterwards catches a read error part way through,
  // while reaching the end of the file only sets eof.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return TicketResult::kUnreadable;
  // An empty file is refused before any document is started, so nothing reaches the printer.
  if (bytes.empty()) return TicketResult::kEmpty;
  Document doc = StartDocument(printer, "K72 Ticket");
  // The file's bytes go in unchanged after the opening, followed by 250 steps of forward feed.
  const bool printed =
      doc && AddOpening(doc.get(), speed, density) &&
      K72Sdk_DmAddDocumentData(doc.get(), bytes.data(), static_cast<uint32_t>(bytes.size())) &&
      K72Sdk_DcAddForwardPaperFeed(doc.get(), 250) && Print(doc.get());
  return printed ? TicketResult::kPrinted : TicketResult::kNotPrinted;
}

std::string TicketProblem(TicketResult result, const std::filesystem::path &file) {
  const std::string name = file.filename().string();
  // kNotPrinted breaks out to the final return, which also covers any value outside the
  // enumerators.
  switch (result) {
    case TicketResult::kPrinted:
      return "";
    case TicketResult::kMissing:
      return name + " is missing";
    case TicketResult::kUnreadable:
      return name + " cannot be read";
    case TicketResult::kEmpty:
      return name + " is empty";
    case TicketResult::kNotPrinted:
      break;
  }
  return name + " was not printed";
}

std::string TicketFileName(int ticket) {
  // Ticket 1 gives "K72TicketNr01.prn"; numbers of 100 or more get three digits.
  return Format("K72TicketNr%2.2d.prn", ticket);
}

}  // namespace k72::exhibition
