/*
 * Builds the bytes a speed test sends and the pacing of its tickets. CommandBlock collects the
 * toolbox encoders' output in a fixed 2000-byte array and gives back nothing once any encoder
 * fails. AddPrintSetup writes the print settings, the body functions write each ticket type's text
 * around the metre counter, and BuildSetupBlock and BuildTicket put these together. TicketPaperMs
 * and PauseBeforeNextTicketMs turn the speed into the time one ticket needs on paper and into the
 * wait before the next write.
 */
#include "speed_test_tickets.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "K72TB.h"
#include "speed_test_settings.h"

namespace k72::speedtest {
namespace {

constexpr uint8_t kBasicPrintSpeed = 96;
constexpr uint8_t kRotationUpright = 48;  // '0'
constexpr int32_t kPrintQuality = 1;
constexpr uint8_t kEnergyCorrection = 90;
constexpr uint8_t kPrintMode12x24 = 1;
constexpr uint8_t kLinePitch = 0;
constexpr uint8_t kTicketEndFeedRows = 10;

// Commands appended one after the other into a fixed block; an encoder that cannot write (no
// room, a refused argument) spoils the block.
class CommandBlock {
 public:
  // Each encoder is called with the free end of the block and the room left, and returns the bytes
  // it wrote. A return of 0 marks the block failed, and after that every Add does nothing.
  template <typename Encoder, typename... Args>
  void Add(Encoder encoder, Args... args) {
    if (failed_) return;
    const uint32_t written = encoder(bytes_.data() + used_, Room(), args...);
    if (written == 0) failed_ = true;
    used_ += written;
  }
  // The string lives until the encoder returns, so passing its c_str() is enough.
  void Text(const std::string &text) { Add(K72Tb_LcSetText, text.c_str()); }
  void BlankLine() { Add(K72Tb_LcSetLineFeed, 1); }

  std::vector<uint8_t> Bytes() const {
    // A failed block yields no bytes, so a caller never gets a partly built ticket.
    if (failed_) return {};
    return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + used_);
  }

 private:
  uint32_t Room() const { return static_cast<uint32_t>(bytes_.size() - used_); }

  std::array<uint8_t, kCommandBlockBytes> bytes_{};
  size_t used_ = 0;
  bool failed_ = false;
};

// basic_speed is true only for the set-up block; each ticket repeats the other settings without
// it.
void AddPrintSetup(CommandBlock &block, int32_t speed, bool basic_speed) {
  block.Add(K72Tb_LcSetExtRegCharSet, 0);
  if (basic_speed) block.Add(K72Tb_LcSetPrintSpeed, kBasicPrintSpeed);
  // The extended speed takes one byte, the low eight bits of speed; every listed speed (30 ...
  // 240) fits unchanged.
  block.Add(K72Tb_LcSetPrintSpeedExtended, static_cast<uint8_t>(speed & 0xFF));
  // uint8_t{0} makes the template pass the second argument as a byte and not as an int.
  block.Add(K72Tb_LcSetRotation, kRotationUpright, uint8_t{0});
  block.Add(K72Tb_LcSetPrintQuality, kPrintQuality);
  block.Add(K72Tb_LcSetImprEnergyCorrection, kEnergyCorrection);
  block.Add(K72Tb_LcSetPrintMode, kPrintMode12x24);
  block.Add(K72Tb_LcSetLinePitch, kLinePitch);
}

// Formats one number into at most 63 characters; snprintf cuts a longer result.
std::string Format3(const char *format, int32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The counter text, enclosed in reverse printing on every whole metre.
void AddCounter(CommandBlock &block, int32_t printed_cm) {
  // A counter that moves in 10 cm steps hits a whole metre on every tenth ticket: 100 prints
  // reversed, 110 does not.
  const bool whole_metre = printed_cm % 100 == 0;
  // Reverse printing is switched on and off around the counter alone, so the text after it prints
  // normally.
  if (whole_metre) block.Add(K72Tb_LcSetEnableReversePrinting);
  block.Text(CounterText(printed_cm));
  if (whole_metre) block.Add(K72Tb_LcSetDisableReversePrinting);
}

void AddStandardBody(CommandBlock &block, int32_t speed, int32_t printed_cm) {
  block.Text("*************************************\n");
  block.Text("            VOLKENROD K-72           \n");
  block.Text("          PRINTER SPEED TEST         \n");
  block.Text(Format3("           SPEED %3.3d MM/SEC          \n", speed));
  block.Text("-------------------------------------\n");
  for (int line = 0; line < 20; ++line) block.Text("                 ***\n");
  block.Text("            *************\n");
  block.Text("             ***********\n");
  block.Text("               *******\n");
  block.Text("                *****\n");
  block.Text("                 ***\n");
  block.Text("                  *\n");
  block.Text("-------------------------------------\n");
  block.Text("           ");
  AddCounter(block, printed_cm);
  block.Text("\n");
}

void AddFullBody(CommandBlock &block, int32_t speed, int32_t printed_cm) {
  block.Text("*************************************\n");
  block.Text("########### VOLKENROD K-72 ##########\n");
  block.Text("######### PRINTER SPEED TEST ########\n");
  block.Text(Format3("########## SPEED %3.3d MM/SEC #########\n", speed));
  block.Text("-------------------------------------\n");
  for (int line = 0; line < 20; ++line) block.Text("################ *** ################\n");
  block.Text("########### ************* ###########\n");
  block.Text("############ *********** ############\n");
  block.Text("############## ******* ##############\n");
  block.Text("############### ***** ###############\n");
  block.Text("################ *** ################\n");
  block.Text("################# * #################\n");
  block.Text("-------------------------------------\n");
  block.Text("###########");
  AddCounter(block, printed_cm);
  block.Text("##########\n");
}

// Empty for a null time, and also when strftime's result does not fit 32 bytes, since strftime
// then returns 0.
std::string FormatTime(const std::tm *local_time, const char *format) {
  if (local_time == nullptr) return {};
  char text[32];
  const size_t n = std::strftime(text, sizeof text, format, local_time);
  return std::string(text, n);
}

void AddTypicalBody(CommandBlock &block, int32_t speed, int32_t printed_cm,
                    const std::tm *local_time) {
  block.Add(K72Tb_LcSetEnableReversePrinting);
  block.Text("                                     \n");
  block.Text("           V O L K E N R O D         \n");
  block.Text("                                     \n");
  block.Add(K72Tb_LcSetDisableReversePrinting);
  block.BlankLine();
  block.Text("          Am Pruefstand 12\n");
  block.Text("          12345 Musterstadt\n");
  block.Text("              GERMANY\n");
  block.Text("         info@volkenrod.example\n");
  block.Text("          www.volkenrod.example\n");
  block.BlankLine();
  block.Text("-------------------------------------\n");
  block.BlankLine();
  // With no time this line prints as spaces only.
  block.Text("      " + FormatTime(local_time, "%y/%m/%d") + "       " +
             FormatTime(local_time, "%H:%M") + "\n");
  block.BlankLine();
  block.Text("      001 996278984 (1)\n");
  block.Text("          2,00 * 4,00 99\n");
  block.Text("          500 g./m2          8,00\n");
  block.Text("      001 996278982 (1)\n");
  block.Text("          1,00 * 4,00 99\n");
  block.Text("          500 g./m2         12,00\n");
  block.Text("      001 996278984 (1)\n");
  block.Text("          2,00 * 4,00 99\n");
  block.Text("          500 g./m2          8,00\n");
  block.Text("                         --------\n");
  block.Text("      Total EUR             28,00\n");
  block.BlankLine();
  block.Text("-------------------------------------\n");
  block.BlankLine();
  block.Text("                 K-72                \n");
  block.Text("          PRINTER SPEED TEST         \n");
  block.Text(Format3("           SPEED %3.3d MM/SEC          \n", speed));
  block.Text("           ");
  AddCounter(block, printed_cm);
  block.Text("\n");
  block.BlankLine();
}

}  // namespace

// 10 gives 30, 300 gives 240.
int32_t ClampSpeed(int32_t speed) {
  return std::clamp(speed, kSlowestSpeed, kFastestSpeed);
}

uint32_t TicketPaperMs(int32_t speed) {
  // 10 cm is 100 mm, so the time is 100000 / speed with integer division: 416 ms at 240 mm/s, 3333
  // ms at 30 mm/s.
  return static_cast<uint32_t>(kTicketCm * 10 * 1000 / ClampSpeed(speed));
}

uint32_t PauseAfterTicketMs(int32_t speed) {
  return PauseBeforeNextTicketMs(speed, 1, 0);
}

uint32_t PauseBeforeNextTicketMs(int32_t speed, int32_t tickets_written, uint32_t ms_since_first) {
  constexpr int64_t kLeadMs = 200;
  // Ticket n is due n paper-times after the first, less the lead. At 240 mm/s, after 5 tickets
  // that is 5 * 416 - 200 = 1880 ms: 1500 ms after the first the pause is 380, and after 2000 ms
  // it is 0. The signed 64-bit arithmetic lets due go negative (0 tickets gives -200), and the
  // comparison then gives 0.
  const int64_t due = int64_t{tickets_written} * TicketPaperMs(speed) - kLeadMs;
  return due > ms_since_first ? static_cast<uint32_t>(due - ms_since_first) : 0;
}

std::string CounterText(int32_t printed_cm) {
  char text[40];
  // The zero padding gives " 0001.00 METERS " for 100 and " 0012.34 METERS " for 1234.
  std::snprintf(text, sizeof text, " %4.4d.%2.2d METERS ", printed_cm / 100, printed_cm % 100);
  return text;
}

std::vector<uint8_t> BuildSetupBlock(int32_t speed) {
  CommandBlock block;
  // The basic print speed (96) is sent only in this block.
  AddPrintSetup(block, speed, /*basic_speed=*/true);
  return block.Bytes();
}

std::vector<uint8_t> BuildTicket(TicketType type, int32_t speed, int32_t printed_cm,
                                 const std::tm *local_time) {
  CommandBlock block;
  AddPrintSetup(block, speed, /*basic_speed=*/false);
  switch (type) {
    case TicketType::kStandard:
      AddStandardBody(block, speed, printed_cm);
      break;
    case TicketType::kTypical:
      AddTypicalBody(block, speed, printed_cm, local_time);
      break;
    case TicketType::kFull:
      AddFullBody(block, speed, printed_cm);
      break;
    // A ticket_type number outside 0 ... 2 cast to TicketType lands here and gives an empty
    // ticket.
    default:
      return {};
  }
  // Added last; if any earlier command failed, this does nothing and the ticket comes back empty.
  block.Add(K72Tb_LcSetForwardPaperFeed, kTicketEndFeedRows);
  return block.Bytes();
}

}  // namespace k72::speedtest
