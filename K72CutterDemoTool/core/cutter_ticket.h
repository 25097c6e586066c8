// The cutter demo's sample ticket: a spooler document that opens and closes with the printer's
// own stored settings, carries a header (date, time and, for automatic tickets, the ticket
// number and interval), a sample receipt with a bar code, and ends with one of four cut
// commands or none.
//
//   TicketContent ticket{.automatic = true, .ticket_number = 7, .interval_ms = 2000,
//                        .cut_option = 2, .printed_at = LocalTimeNow()};
//   TicketResult result = PrintTicket("K-72 Receipt", ticket);
//   if (result.outcome == TicketOutcome::kPrinted) follow result.job ...
//   else show TicketErrorText(result.outcome);
#pragma once

#include <K72SDK.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace k72::cutterdemo {

inline constexpr char kTicketDocumentName[] = "K72CutterDemoTool";

struct TicketContent {
  bool automatic = false;  // automatic tickets show their number and interval
  int32_t ticket_number = 0;
  int32_t interval_ms = 0;
  uint32_t cut_option = 0;            // 0 to 4; anything else cuts nothing
  std::optional<std::tm> printed_at;  // local time; none prints empty date and time texts
};

// The names of the cut options 0 to 4 as the radio buttons show them ("FULL CUT", ...).
const char *CutOptionName(uint32_t option);

// The cut command of option 1 to 4: 1B CD 04 E8 p q 01 FF (p = 1 partial cut, q = 0 present
// the ticket); empty for option 0 and any other number.
std::vector<uint8_t> CutCommand(uint32_t option);

// The maker's contact block on the ticket: street, postcode and town, country, telephone,
// e-mail and web address, each "\t...\n".
const std::array<const char *, 6> &MakerContactLines();

// The local time now; none when the clock or the time zone cannot be read.
std::optional<std::tm> LocalTimeNow();

// t formatted with strftime format (empty for no time).
std::string FormatTime(const std::optional<std::tm> &t, const char *format);

// Appends the whole ticket to document; false when the SDK refused a part (the printer does
// not open any more, or memory ran out).
bool AddTicket(DocumentHandle document, const TicketContent &content);

enum class TicketOutcome {
  kPrinted,          // spooled; job holds its number
  kSpoolerNotEmpty,  // the printer's queue still holds jobs, or cannot be checked
  kNoDocument,       // no document could be started for the printer
  kNotPrinted,       // the ticket could not be built or the spooler refused it
};

struct TicketResult {
  TicketOutcome outcome = TicketOutcome::kNotPrinted;
  uint8_t job = K72_JOB_NONE;
};

// Prints one ticket on printer when its queue is empty.
TicketResult PrintTicket(const std::string &printer, const TicketContent &content);

// The error line shown for an outcome ("PRINTER SPOOLER NON EMPTY", ...); "-" for kPrinted.
const char *TicketErrorText(TicketOutcome outcome);

}  // namespace k72::cutterdemo
