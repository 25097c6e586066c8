// k72 render and k72 print with content: texts, pictures and QR codes as the virtual printer
// draws them, the same pictures as the virtual printer program writes, and bad input refused
// before anything is spooled. Fixtures (PNG files, texts) are made at test time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "K72TB.h"
#include "run_k72.h"
#include "temp_machine.h"
#include "test_printers.h"
#include "test_processes.h"

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string, so the comparisons below fail instead of throwing.
std::string ReadAll(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the file is complete before k72
// reads it.
void WriteAll(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture as 8-bit grey (0 black); empty when it cannot be read.
struct Grey {
  // Zero size and no pixels mark a picture that could not be read.
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
// libpng's simplified API: begin reads the header, the format is then set to grey, and finish
// converts the pixels into the buffer sized for that format.
Grey ReadGrey(const fs::path &path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Grey grey;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return grey;
  image.format = PNG_FORMAT_GRAY;
  grey.pixels.resize(PNG_IMAGE_SIZE(image));
  // Transparent pixels are composited over this white, so transparency reads as paper (255).
  png_color white{255, 255, 255};
  // Stride 0 means rows packed at the width in bytes; on failure the partly filled buffer is
  // dropped by returning an empty Grey.
  if (!png_image_finish_read(&image, &white, grey.pixels.data(), 0, nullptr)) return {};
  grey.width = static_cast<int>(image.width), grey.height = static_cast<int>(image.height);
  return grey;
}

class RenderCommandTest : public ::testing::Test {
 public:
  // Public so that a helper holding a RenderCommandTest pointer, such as Stopper below, can call
  // it.
  RunResult K72(const std::vector<std::string> &args) { return RunK72(args, dir_); }

 protected:
  fs::path Path(const std::string &name) const { return dir_ / name; }

  // 448 x 224 RGBA: darkness grows from left to right; the lower half is transparent where its
  // columns are odd-numbered bands of 32 pixels, so alpha and grey both show on paper.
  fs::path WriteLogo() {
    std::vector<uint8_t> rgba(448 * 224 * 4);
    for (int y = 0; y < 224; ++y)
      for (int x = 0; x < 448; ++x) {
        uint8_t *p = &rgba[(y * 448 + x) * 4];
        // Grey falls linearly from 255 at x=0 to 0 at x=447; e.g. x=223 gives 255 - 56865/447 =
        // 255 - 127 = 128.
        p[0] = p[1] = p[2] = static_cast<uint8_t>(255 - x * 255 / 447);
        // E.g. pixel x=40, y=150: band 40/32 = 1 is odd and the row is in the lower half, so its
        // alpha is 0.
        p[3] = (y >= 112 && (x / 32) % 2 == 1) ? 0 : 255;
      }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 448, image.height = 224, image.format = PNG_FORMAT_RGBA;
    const fs::path path = Path("logo.png");
    // EXPECT rather than ASSERT, because this function returns a value.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
    return path;
  }

  TempMachine machine_;
  // Initialised after machine_ because members are built in declaration order; the reverse order
  // would read root() of an unbuilt machine.
  fs::path dir_ = machine_.root();
};

TEST_F(RenderCommandTest, Utf8TextPrintsAsTheSame8BitBytes) {
  // The UTF-8 text and the Windows-1252 bytes it stands for make the same ticket.
  WriteAll(Path("receipt.txt"),
           "Caf\xC3\xA9 cr\xC3\xA8me\r\nTotal 4,50 \xE2\x82\xAC\n\xE4\xB8\xAD");
  // The same lines in Windows-1252 with the CR dropped and '?' for that character; the trailing
  // bytes stand for what --feed 2 and --cut full add, since the two pictures must be identical.
  WriteAll(Path("receipt.prn"),
           "Caf\xE9 cr\xE8me\nTotal 4,50 \x80\n?\n\x1B\x64\x02"
           "\x1B\xCD\x04\xE8\x00\x00\x00\x00");
  RunResult text = K72({"render", "--text", Path("receipt.txt"), "--feed", "2", "--cut", "full",
                        "-o", Path("text.png")});
  ASSERT_EQ(text.status, 0) << text.err;
  // The one character that could not be converted is reported, with a count, on standard error.
  EXPECT_NE(text.err.find("1 character of"), std::string::npos) << text.err;
  RunResult raw = K72({"render", Path("receipt.prn"), "-o", Path("raw.png")});
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(ReadAll(Path("text.png")), ReadAll(Path("raw.png")));
  EXPECT_NE(text.out.find("full-cut"), std::string::npos) << text.out;
}

TEST_F(RenderCommandTest, PictureOnPaperMatchesItsSource) {
  const fs::path logo = WriteLogo();
  RunResult r = K72({"render", "--image", logo, "-o", Path("logo-ticket.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const Grey ticket = ReadGrey(Path("logo-ticket.png"));
  // The ticket keeps the logo's 448-pixel width and may be taller than its 224 rows.
  ASSERT_EQ(ticket.width, 448);
  ASSERT_GE(ticket.height, 224);
  // Ink density over 16 x 16 blocks against the source's darkness (transparency is paper):
  // within 0.06 on average and 0.12 in any block.
  double total = 0, worst = 0;
  int blocks = 0;
  for (int by = 0; by < 224; by += 16)
    for (int bx = 0; bx < 448; bx += 16) {
      double ink = 0, dark = 0;
      for (int y = by; y < by + 16; ++y)
        for (int x = bx; x < bx + 16; ++x) {
          // A pixel darker than 128 counts as ink.
          ink += ticket.pixels[y * 448 + x] < 128;
          const bool clear = y >= 112 && (x / 32) % 2 == 1;
          // The expected darkness per pixel is x*255/447 as a fraction of 255, and 0 where
          // WriteLogo made the pixel transparent.
          dark += clear ? 0 : (x * 255 / 447) / 255.0;
        }
      // Dividing by the 256 pixels in a block gives the difference in ink fraction, e.g. 40 inked
      // against 32 expected is 8/256, about 0.031.
      const double error = std::fabs(ink - dark) / 256;
      total += error, worst = std::max(worst, error), ++blocks;
    }
  EXPECT_LT(total / blocks, 0.06);
  EXPECT_LT(worst, 0.12);
}

TEST_F(RenderCommandTest, QrCodeReadsBackAsItsText) {
  struct Case {
    const char *text, *size, *ecc;
  };
  static constexpr Case kCases[] = {
      {"https://example.org/receipt/2026-12-13/0042", "4", "M"},
      {"K-72", "2", "L"},
      {"TOTAL 4.50 EUR; TABLE 7; THANK YOU", "6", "H"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    RunResult r = K72({"render", "--qr", c.text, "--qr-size", c.size, "--qr-ecc", c.ecc, "--align",
                       "center", "-o", Path("qr.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string command = "zbarimg -q --raw '" + Path("qr.png").string() + "' 2>/dev/null";
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) decoded.append(buffer, n);
    ::pclose(pipe);
    EXPECT_EQ(decoded, std::string(c.text) + "\n");
  }
}

// Sends bytes to a virtual printer program on TCP and waits for its status answer, which comes
// after everything before it was carried out.
void SendAndConfirm(int port, const std::string &bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  // The appended bytes are what the status answer replies to, so its arrival shows everything
  // before it was carried out.
  const std::string all = bytes + "\x1D\x61\x02";
  ASSERT_EQ(::write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
  char status[4];
  size_t got = 0;
  // Exactly four bytes are awaited in a loop, because TCP may deliver them in pieces; each wait is
  // bounded at 10 seconds.
  while (got < sizeof status) {
    pollfd wait{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 10000), 1) << "no status answer";
    const ssize_t n = ::read(fd, status + got, sizeof status - got);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  ::close(fd);
}

TEST_F(RenderCommandTest, SameTicketsAsTheVirtualPrinter) {
  // A receipt of a picture, text and a QR code, built with the toolbox, then a partial cut and
  // a last piece left uncut: k72 render writes the very files the virtual printer writes.
  const fs::path logo = WriteLogo();
  std::string bytes;
  uint32_t length = 0;
  // The call allocates the printer bytes and reports their count in length; the buffer is freed
  // with K72Tb_LmMemFree once copied.
  uint8_t *lines =
      K72Tb_LcAllocPngGraphics(logo.c_str(), 200, K72_DITHER_FLOYD, K72_ALIGN_CENTER, &length);
  ASSERT_NE(lines, nullptr);
  bytes.append(reinterpret_cast<char *>(lines), length);
  K72Tb_LmMemFree(lines);
  const std::string text = "Caf\xC3\xA9  2 x 2,25 \xE2\x82\xAC\n\tTotal\t4,50 \xE2\x82\xAC\n";
  // The output buffer is as long as the UTF-8 input and is then cut to the count the call returns.
  std::string printed(text.size(), '\0');
  printed.resize(K72Tb_LcSetPlainText(reinterpret_cast<uint8_t *>(printed.data()), printed.size(),
                                      text.data(), text.size(), K72_TEXT_UTF8, nullptr));
  bytes += printed;
  lines = K72Tb_LcAllocQrGraphics("https://example.org", 19, 4, 'M', K72_ALIGN_RIGHT, &length);
  ASSERT_NE(lines, nullptr);
  bytes.append(reinterpret_cast<char *>(lines), length);
  K72Tb_LmMemFree(lines);
  // An explicit length of 11 keeps the embedded zero bytes; "left over" comes after the cut, so it
  // becomes a second, uncut ticket.
  bytes += std::string("\x1B\x64\x03\x1B\xCD\x04\xE8\x01\x00\x00\x00", 11) + "left over\n";
  WriteAll(Path("receipt.prn"), bytes);

  RunResult render = K72({"render", Path("receipt.prn"), "-o", Path("render.png")});
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_NE(render.out.find("partial-cut"), std::string::npos) << render.out;
  // render writes the piece after the last cut to render-2.png.
  EXPECT_NE(render.out.find("render-2.png"), std::string::npos) << render.out;

  ProgramProcess printer;
  ASSERT_TRUE(printer.Start({K72_VIRTUAL_PRINTER_PROGRAM, "--listen", "tcp:127.0.0.1:0", "--output",
                             Path("vp").string()}));
  std::string banner;
  char c;
  // The banner is read byte by byte up to "ready\n"; listening on port 0 lets the system pick the
  // port.
  while (banner.find("ready\n") == std::string::npos && ::read(printer.stdout_fd(), &c, 1) == 1)
    banner += c;
  const size_t colon = banner.find(':', banner.find("tcp:") + 4);
  ASSERT_NE(colon, std::string::npos) << banner;
  SendAndConfirm(std::stoi(banner.substr(colon + 1)), bytes);
  EXPECT_EQ(printer.Stop(SIGTERM), 0);  // the uncut rest becomes its last ticket

  // Files are compared byte for byte, so the PNG encoding must match as well as the pixels.
  EXPECT_EQ(ReadAll(Path("vp") / "ticket-000001.png"), ReadAll(Path("render.png")));
  EXPECT_EQ(ReadAll(Path("vp") / "ticket-000002-uncut.png"), ReadAll(Path("render-2.png")));
  EXPECT_FALSE(ReadAll(Path("render.png")).empty());
}

TEST_F(RenderCommandTest, VirtualPrinterConditionsAndPicture) {
  RunResult r = K72({"virtual-printer", "start"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Stopper {
    RenderCommandTest *test;
    // The destructor stops the virtual printer when the test leaves, even after a failed ASSERT.
    ~Stopper() { test->K72({"virtual-printer", "stop"}); }
  } stopper{this};
  struct Case {
    const char *condition, *state, *reply;
  };
  static constexpr Case kCases[] = {
      {"paper-low", "on", "ok paper-low=on\n"},
      {"cover-open", "on", "ok cover=open\n"},
      {"cover-open", "off", "ok cover=closed\n"},
      {"paper-out", "off", "ok paper-out=off\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.condition) + " " + c.state);
    r = K72({"virtual-printer", "set", c.condition, c.state});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.reply);
  }
  // An unknown condition exits with status 2, apart from the 1 of a refused request.
  EXPECT_EQ(K72({"virtual-printer", "set", "jam", "on"}).status, 2);
  // Asked before any bytes were sent, the picture request is refused.
  r = K72({"virtual-printer", "picture", Path("empty.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("refused: error"), std::string::npos) << r.err;

  // The ticket so far is the picture k72 render draws for the same bytes.
  r = K72({"virtual-printer", "address"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The port is the number after the last colon of the address output.
  SendAndConfirm(std::stoi(r.out.substr(r.out.rfind(':') + 1)), "Hello\n");
  r = K72({"virtual-printer", "picture", Path("so-far.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("so-far.png rows="), std::string::npos) << r.out;
  WriteAll(Path("hello.prn"), "Hello\n");
  ASSERT_EQ(K72({"render", Path("hello.prn"), "-o", Path("hello.png")}).status, 0);
  EXPECT_EQ(ReadAll(Path("so-far.png")), ReadAll(Path("hello.png")));
}

TEST_F(RenderCommandTest, BadInputIsRefusedAndNothingIsSpooled) {
  ASSERT_TRUE(AddTestPrinter({.name = "K-72 Receipt"}));
  WriteAll(Path("latin1.txt"), "Caf\xE9\n");
  WriteAll(Path("not.png"), "GIF89a, not a PNG");
  std::string good;
  {
    const fs::path logo = WriteLogo();
    good = ReadAll(logo);
  }
  std::string damaged = good;
  // Flipping one byte in the middle breaks the PNG's data while keeping its signature.
  damaged[damaged.size() / 2] ^= 0x5A;
  WriteAll(Path("damaged.png"), damaged);
  // A PNG that declares 100 000 x 100 000 pixels.
  auto chunk = [](const std::string &type, const std::string &data) {
    std::string out;
    // Each chunk is a big-endian 4-byte length, then the type and data, then a CRC-32 over the
    // type and data, as PNG requires.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(data.size() >> shift);
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size());
    out += body;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
    return out;
  };
  const std::string size("\x00\x01\x86\xA0\x00\x01\x86\xA0\x08\x00\x00\x00\x00", 13);
  WriteAll(Path("huge.png"), std::string("\x89PNG\r\n\x1A\n") + chunk("IHDR", size) +
                                 chunk("IDAT", std::string(16, '\0')) + chunk("IEND", ""));
  struct Case {
    const char *name;
    std::vector<std::string> options;
    const char *message;
  };
  const Case cases[] = {
      {"text not UTF-8", {"--text", Path("latin1.txt")}, "is not UTF-8 text (byte 3)"},
      {"not a PNG", {"--image", Path("not.png")}, "is not a PNG picture"},
      {"damaged PNG", {"--image", Path("damaged.png")}, "is a damaged PNG picture"},
      {"huge PNG", {"--image", Path("huge.png")}, "100000 x 100000 pixels"},
      {"missing PNG", {"--image", Path("missing.png")}, "cannot read"},
      {"QR too long for its size",
       {"--qr", std::string(400, 'Q'), "--qr-size", "8"},
       "wider than the paper"},
  };
  // Every case runs through both print and render: print needs the printer name, render an output
  // path.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const char *verb : {"print", "render"}) {
      std::vector<std::string> args = {verb};
      if (std::string(verb) == "print") args.push_back("K-72 Receipt");
      args.insert(args.end(), c.options.begin(), c.options.end());
      if (std::string(verb) == "render") args.insert(args.end(), {"-o", Path("bad.png")});
      RunResult r = K72(args);
      EXPECT_EQ(r.status, 1) << verb;
      EXPECT_TRUE(OneLine(r.err)) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A refused render leaves no output file behind.
    EXPECT_FALSE(fs::exists(Path("bad.png")));
  }
  // The 8-bit text prints when said so; nothing before it was spooled.
  EXPECT_TRUE(fs::is_empty(dir_ / "spool"));
  RunResult eight_bit =
      K72({"print", "K-72 Receipt", "--text", Path("latin1.txt"), "--encoding", "cp1252"});
  ASSERT_EQ(eight_bit.status, 0) << eight_bit.err;
  bool found = false;
  for (const auto &entry : fs::directory_iterator(dir_ / "spool"))
    found |= ReadAll(entry.path()).find("Caf\xE9\n") != std::string::npos;
  EXPECT_TRUE(found) << "the job's bytes hold the text as it was";
}

}  // namespace
