// Writes the three prepared tickets that the exhibition tool sends on the keypad's 1, 2 and 3:
// a receipt, an admission ticket with a bar code and a coupon with a drawn graphic, each ending
// with a full cut. Run at build time:
//
//   make_tickets OUTPUT_FOLDER     # OUTPUT_FOLDER/K72TicketNr01.prn ... K72TicketNr03.prn
#include <K72TB.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Printer data built from the toolbox encoders.
class Ticket {
 public:
  template <typename Encoder, typename... Args>
  void Add(Encoder encoder, Args... args) {
    // Asks the encoder for the needed size by passing a null buffer and zero length, then encodes
    // into the grown vector; a zero from either call throws, so a ticket never holds half a
    // command.
    const uint32_t needed = encoder(nullptr, 0, args...);
    if (needed == 0) throw std::runtime_error("an encoder refused its arguments");
    const size_t at = bytes_.size();
    bytes_.resize(at + needed);
    const uint32_t written = encoder(bytes_.data() + at, needed, args...);
    if (written == 0) throw std::runtime_error("an encoder wrote nothing");
    // Shrinks the vector to what was really written, in case the encoder wrote less than it first
    // asked for.
    bytes_.resize(at + written);
  }
  // Each line gets its own newline, so Line("") emits just an empty line.
  void Line(const char *text) { Add(K72Tb_LcSetText, (std::string(text) + "\n").c_str()); }
  void Mode(uint8_t mode) { Add(K72Tb_LcSetPrintMode, mode); }
  // Paper is fed forward before the cut command, so every ticket ends with this fixed pair.
  void Cut() {
    Add(K72Tb_LcSetForwardPaperFeed, uint8_t{60});
    Add(K72Tb_LcSetCutterCommand, 1, 0, 0u);
  }
  void Save(const std::filesystem::path &file) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    // Flushing checks the whole write at once; a failure throws with the file's name, and main
    // reports it.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  }

 private:
  std::vector<uint8_t> bytes_;
};

Ticket Receipt() {
  Ticket t;
  t.Add(K72Tb_LcSetPrinterReset);
  t.Mode(3);
  t.Line("  EXPO CAFE");
  t.Mode(0);
  t.Line("Hall 4, stand B12");
  t.Line("----------------------------------------");
  t.Mode(1);
  t.Line("1 x Espresso                 2.20");
  t.Line("2 x Croissant                3.60");
  t.Line("1 x Orange juice             2.90");
  t.Line("-------------------------------");
  t.Mode(3);
  t.Line("TOTAL      8.70");
  t.Mode(0);
  t.Line("");
  t.Line("Paid cash 10.00   Change 1.30");
  t.Line("Thank you for your visit!");
  t.Cut();
  return t;
}

Ticket Admission() {
  static const char kCode[] = "EXPO2007";
  Ticket t;
  t.Add(K72Tb_LcSetPrinterReset);
  t.Add(K72Tb_LcSetEnableReversePrinting);
  t.Mode(3);
  t.Line(" ADMISSION TICKET ");
  t.Add(K72Tb_LcSetDisableReversePrinting);
  t.Mode(1);
  t.Line("Trade fair - day pass");
  t.Line("Valid for one person, all halls");
  t.Line("");
  t.Add(K72Tb_LcSetBarCodeHeight, uint8_t{80});
  t.Add(K72Tb_LcSetBarCodeWidth, uint8_t{2}, uint8_t{6});
  t.Add(K72Tb_LcSetBarCodeWidthMagnification, uint8_t{1});
  t.Add(K72Tb_LcSetBarCodeSubTitle, 1, uint8_t{1});
  // The length is taken from kCode's eight bytes and must fit in a uint8_t, so the code may hold
  // at most 255 bytes.
  t.Add(K72Tb_LcSetBarCodePrint, 69u, static_cast<uint8_t>(std::strlen(kCode)),
        reinterpret_cast<const uint8_t *>(kCode), 0);
  t.Line("");
  t.Mode(0);
  t.Line("Keep this ticket until you leave the fair.");
  t.Cut();
  return t;
}

// One 448-dot line of a star in a frame, row y of rows.
std::vector<uint8_t> CouponLine(int y, int rows) {
  // 56 bytes hold the 448 dots, most significant bit first; for example, dot 10 sets bit 0x80 >> 2
  // = 0x20 of byte 1.
  std::vector<uint8_t> bits(56, 0);
  auto set = [&bits](int x) {
    if (x >= 0 && x < 448)
      bits[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  };
  // With 120 rows, rows 0 to 3 and 116 to 119 are solid, and columns 0 to 3 and 444 to 447 frame
  // every other row.
  const bool border = y < 4 || y >= rows - 4;
  for (int x = 0; x < 448; ++x) {
    if (border || x < 4 || x >= 444) set(x);
  }
  // A filled diamond in the middle and stripes on both sides.
  const int centre = rows / 2;
  const int half = centre - 12;
  // With centre 60, half is 48, so row 60 fills dots 176 to 272 and row 12 only dot 224; rows
  // before 12 or after 108 get a negative reach and draw nothing.
  const int reach = half - (y > centre ? y - centre : centre - y);
  for (int x = 224 - reach; x <= 224 + reach; ++x) set(x);
  // Stripes are drawn on alternate bands of six rows, over dots 20 to 99 and their mirror, 348 to
  // 427.
  if (((y / 6) % 2) == 0 && !border)
    for (int x = 20; x < 100; ++x) {
      set(x);
      set(447 - x);
    }
  return bits;
}

Ticket Coupon() {
  constexpr int kRows = 120;
  Ticket t;
  t.Add(K72Tb_LcSetPrinterReset);
  t.Mode(3);
  t.Line("   COUPON");
  t.Mode(1);
  t.Line("10 % off your next order");
  t.Line("");
  for (int y = 0; y < kRows; ++y) {
    const std::vector<uint8_t> bits = CouponLine(y, kRows);
    t.Add(K72Tb_LcSetGraphicsLine, bits.data(), int32_t{448});
  }
  t.Line("");
  t.Mode(0);
  t.Line("Show this coupon at the counter.");
  t.Line("One coupon per visitor.");
  t.Cut();
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    // Tickets are written in order, so a failure leaves the earlier files in place and skips the
    // later ones.
    std::filesystem::create_directories(folder);
    Receipt().Save(folder / "K72TicketNr01.prn");
    Admission().Save(folder / "K72TicketNr02.prn");
    Coupon().Save(folder / "K72TicketNr03.prn");
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    // Exit code 1 means a failed write, 2 a wrong argument count.
    return 1;
  }
  return 0;
}
