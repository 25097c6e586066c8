/*
 * Builds the cutter demo's sample ticket into a spooler document through the K72 SDK and prints
 * it. AddTicket sends every part through a TicketWriter, which folds each SDK call's result into
 * one flag. One refused part therefore fails the whole ticket, while the calls after it are still
 * made. PrintTicket refuses a busy spooler, starts a document, prints it only when AddTicket
 * succeeded, and ends the document whether or not it printed. The cut bytes from CutCommand are
 * the last data appended, and the date and time texts come from FormatTime over an optional local
 * time.
 */
#include "cutter_ticket.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace k72::cutterdemo {
namespace {

// The header and footer rules; each ends in a newline, so one text call prints one whole line.
constexpr char kDoubleRule[] = "=======================================================\n";
constexpr char kSingleRule[] = "-------------------------------------------------------\n";

// Printed in this order after the reverse-printed block, and also handed out unchanged by
// MakerContactLines.
constexpr std::array<const char *, 6> kMakerContact = {
    "\t7 Printer Lane\n",      "\t00000 Volkenrod\n",        "\tSampleland\n",
    "\tTel. +00 000 000000\n", "\tinfo@volkenrod.example\n", "\twww.volkenrod.example\n"};

// Printed verbatim, one text call per entry, after the short date and time line; nothing here is
// computed.
constexpr std::array<const char *, 11> kReceiptLines = {
    "\t001 996278984 (1)\n",    "\t 2,00 * 4,00 99\n",     "\t 500 g./m2      8,00\n",
    "\t001 996278982 (1)\n",    "\t 1,00 * 4,00 99\n",     "\t 500 g./m2     12,00\n",
    "\t001 996278984 (1)\n",    "\t 2,00 * 4,00 99\n",     "\t 500 g./m2      8,00\n",
    "\t            --------\n", "\tTotal EUR      38,00\n"};

constexpr uint8_t kOneTabStopAtColumn4[] = {0x1B, 0x44, 0x04, 0x00};
// Eight ASCII digits; AddTicket passes sizeof as the length, so the count is 8 and there is no
// terminator.
constexpr uint8_t kBarCodeData[] = {'0', '1', '2', '3', '4', '5', '6', '7'};

// Collects the results of the SDK calls: the ticket is good only when every part went in.
class TicketWriter {
 public:
  // Stores only the handle: the document's lifetime stays with the caller, and PrintTicket ends
  // it.
  explicit TicketWriter(DocumentHandle document) : document_(document) {}

  // A call counts as success only when it returns exactly 1. The &= keeps ok_ false once any call
  // failed, yet the later calls still run.
  void Text(const std::string &text) { ok_ &= K72Sdk_DcAddText(document_, text.c_str()) == 1; }
  void Texts(std::initializer_list<const char *> texts) {
    for (const char *text : texts) Text(text);
  }
  void LineFeed(int32_t count) { ok_ &= K72Sdk_DcAddLineFeed(document_, count) == 1; }
  void PrintMode(uint32_t mode) { ok_ &= K72Sdk_DcAddPrintMode(document_, mode) == 1; }
  void LineSpacing(uint8_t spacing) { ok_ &= K72Sdk_DcAddLineSpacing(document_, spacing) == 1; }
  // Takes the result of SDK calls that have no wrapper of their own, with the same "exactly 1"
  // rule.
  void Call(int result) { ok_ &= result == 1; }
  void Data(const uint8_t *data, uint32_t length) {
    ok_ &= K72Sdk_DmAddDocumentData(document_, data, length) == 1;
  }
  bool ok() const { return ok_; }

 private:
  DocumentHandle document_;
  // Starts true, so the ticket fails only through a refused call.
  bool ok_ = true;
};

// The line is cut at 255 characters plus the terminator; format must hold exactly one %s.
std::string Formatted(const char *format, const std::string &value) {
  char line[256];
  std::snprintf(line, sizeof line, format, value.c_str());
  return line;
}

// Takes exactly one %d; the cast matches int32_t to the int that %d expects.
std::string Formatted(const char *format, int32_t value) {
  char line[64];
  std::snprintf(line, sizeof line, format, static_cast<int>(value));
  return line;
}

}  // namespace

const std::array<const char *, 6> &MakerContactLines() {
  return kMakerContact;
}

const char *CutOptionName(uint32_t option) {
  static constexpr const char *kNames[5] = {"NO CUT", "FULL CUT", "FULL CUT & PRESENT",
                                            "PARTIAL CUT", "PARTIAL CUT & PRESENT"};
  // Any number above 4 falls back to "NO CUT" (for example 7), which matches the empty command
  // CutCommand gives it.
  return option < 5 ? kNames[option] : "NO CUT";
}

std::vector<uint8_t> CutCommand(uint32_t option) {
  // Option 0 and anything above 4 give no bytes, so AddTicket appends no cut.
  if (option < 1 || option > 4) return {};
  // Traced: 1 gives partial 0, keep 1; 2 gives 0, 0; 3 gives 1, 1; 4 gives 1, 0. The odd options
  // keep the ticket and the even ones present it.
  const uint8_t partial = option >= 3 ? 0x01 : 0x00;
  const uint8_t keep = option % 2 == 1 ? 0x01 : 0x00;  // 0 asks the printer to present
  return {0x1B, 0xCD, 0x04, 0xE8, partial, keep, 0x01, 0xFF};
}

std::optional<std::tm> LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // time returns -1 when the clock cannot be read; localtime_r is the reentrant form and returns
  // null when the conversion fails.
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
    return std::nullopt;
  return local;
}

std::string FormatTime(const std::optional<std::tm> &t, const char *format) {
  if (!t) return {};
  char text[128];
  // strftime returns 0 when the text does not fit 128 bytes, which yields an empty string; the
  // returned length is used instead of the terminator.
  const size_t length = std::strftime(text, sizeof text, format, &*t);
  return std::string(text, length);
}

bool AddTicket(DocumentHandle document, const TicketContent &content) {
  TicketWriter ticket(document);
  // The printer's stored initial settings come first and the final settings last, so the ticket is
  // framed by them.
  ticket.Call(K72Sdk_DmAddDocumentInitialSettings(document));
  ticket.PrintMode(0);
  ticket.LineFeed(1);
  ticket.PrintMode(0);
  ticket.LineSpacing(0);
  ticket.Texts({kDoubleRule, "                   START OF TICKET\n", kSingleRule,
                "                 K72 CUTTER DEMO TOOL\n", kSingleRule});
  ticket.Text(
      Formatted("    Date of printout  : %s\n", FormatTime(content.printed_at, "%B %d, %Y")));
  ticket.Text(
      Formatted("    Time of printout  : %s\n", FormatTime(content.printed_at, "%H:%M:%S")));
  // Only automatic tickets carry the ticket number and the interval lines.
  if (content.automatic) {
    ticket.Text(Formatted("    Ticket number     : %d\n", content.ticket_number));
    ticket.Text(Formatted("    Print interval    : %d MS\n", content.interval_ms));
  }
  ticket.Text(kDoubleRule);

  ticket.PrintMode(48);
  ticket.Call(K72Sdk_DcAddLinePitch(document, 32));
  ticket.Data(kOneTabStopAtColumn4, sizeof kOneTabStopAtColumn4);
  ticket.LineFeed(2);
  // Reverse printing covers just the three block lines and is switched off before the contact
  // lines.
  ticket.Call(K72Sdk_DcAddEnableReversePrinting(document));
  ticket.Texts(
      {"\t                     \n", "\t  V O L K E N R O D  \n", "\t                     \n"});
  ticket.Call(K72Sdk_DcAddDisableReversePrinting(document));
  ticket.LineFeed(2);
  for (const char *line : kMakerContact) ticket.Text(line);
  ticket.LineFeed(2);
  ticket.Text("\t");
  ticket.Text(FormatTime(content.printed_at, "%y/%m/%d"));
  ticket.Text("       ");
  ticket.Text(FormatTime(content.printed_at, "%H:%M"));
  ticket.Text("\n");
  ticket.LineFeed(2);
  for (const char *line : kReceiptLines) ticket.Text(line);
  ticket.LineFeed(2);

  ticket.Call(K72Sdk_DcAddBarCodeWidth(document, 2, 6));
  ticket.Call(K72Sdk_DcAddBarCodeHeight(document, 60));
  ticket.Call(K72Sdk_DcAddBarCodeWidthMagnification(document, 1));
  ticket.Text("\t");
  // The bar code sits between a tab and a newline, so it prints on a line of its own.
  ticket.Call(K72Sdk_DcAddBarCodePrint(document, 69, sizeof kBarCodeData, kBarCodeData, 0));
  ticket.Text("\n");
  ticket.LineFeed(2);
  // Print mode and line spacing go back to 0 so the footer prints like the header.
  ticket.PrintMode(0);
  ticket.LineSpacing(0);
  ticket.Texts({kDoubleRule, "                    END OF TICKET\n", kDoubleRule});
  ticket.Call(K72Sdk_DmAddDocumentFinalSettings(document));

  // The cut comes after the closing settings: it is the last thing the printer gets.
  const std::vector<uint8_t> cut = CutCommand(content.cut_option);
  // Skipped for an empty command; the size is cast to the SDK's uint32_t length.
  if (!cut.empty()) ticket.Data(cut.data(), static_cast<uint32_t>(cut.size()));
  return ticket.ok();
}

TicketResult PrintTicket(const std::string &printer, const TicketContent &content) {
  TicketResult result;
  // Checked before a document is started, so a busy queue leaves no document behind.
  if (!K72Sdk_PmIsSpoolerEmpty(printer.c_str())) {
    result.outcome = TicketOutcome::kSpoolerNotEmpty;
    return result;
  }
  DocumentHandle document = K72Sdk_DmStartDocument(printer.c_str(), kTicketDocumentName);
  if (document == nullptr) {
    result.outcome = TicketOutcome::kNoDocument;
    return result;
  }
  // When AddTicket fails, job keeps K72_JOB_NONE and the ticket is never sent.
  if (AddTicket(document, content)) result.job = K72Sdk_DmPrintDocument(document);
  // Runs for every started document, printed or not.
  K72Sdk_DmEndDocument(document);
  result.outcome =
      result.job == K72_JOB_NONE ? TicketOutcome::kNotPrinted : TicketOutcome::kPrinted;
  return result;
}

const char *TicketErrorText(TicketOutcome outcome) {
  switch (outcome) {
    case TicketOutcome::kPrinted:
      return "-";
    case TicketOutcome::kSpoolerNotEmpty:
      return "PRINTER SPOOLER NON EMPTY";
    case TicketOutcome::kNoDocument:
      return "STARTING DOCUMENT FAILED";
    case TicketOutcome::kNotPrinted:
      // Falls through to the shared text, which also covers any value outside the enum.
      break;
  }
  return "PRINTING TICKET FAILED";
}

}  // namespace k72::cutterdemo
