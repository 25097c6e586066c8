// k72 upload: prepares upload data without a printer (the uploads to a printer are in
// upload_printer_command.cc).
//
//   k72 upload save firmware main.K72FW -o main.K72BIN --version 3000
//   k72 upload save charset latin.12X24.K72CS --large --secondary -o latin.K72BIN
//   k72 upload inspect main.K72BIN
//
// save writes the block stream of a firmware, character set or wide character set upload to a
// binary upload file, exactly the bytes an upload would send; inspect lists the commands of such
// a file and recomputes its region check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72TB.h"
#include "commands.h"
#include "upload_files.h"
#include "upload_printer_command.h"

namespace k72::cli {
namespace {

namespace fs = std::filesystem;

struct SaveOptions {
  std::string kind;
  std::string input;
  std::string output;
  int version = 3000;
  bool secondary = false;
  bool large = false;
};

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Writes the stream into a new file beside the output and moves it into place only when all is
// written, so a failure never leaves a half-written file or loses an older one.
size_t WriteStream(K72UploadSession *session, UploadGetFunction get, const std::string &output,
                   size_t &blocks) {
  std::string temporary = output + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw CommandError("cannot create " + output + ": " + std::strerror(errno));
  size_t total = 0;
  blocks = 0;
  bool ok = true;
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  for (int32_t first = 1; ok && get(session, first, &piece, &length); first = 0) {
    for (size_t done = 0; ok && done < length;) {
      const ssize_t n = ::write(fd, piece + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    total += length;
    ++blocks;
  }
  const int saved_errno = errno;
  ok = ok && ::fchmod(fd, 0644) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
    const std::string reason = std::strerror(ok ? errno : saved_errno);
    ::unlink(temporary.c_str());
    throw CommandError("cannot write " + output + ": " + reason);
  }
  return total;
}

void Save(const SaveOptions &options) {
  if ((options.secondary || options.large) && options.kind != "charset")
    throw CommandError("--secondary and --large apply to charset uploads only");
  std::string output = options.output;
  if (fs::path(output).extension().empty()) output += ".K72BIN";
  K72UploadSession *session =
      StartUploadSession({options.kind, options.input, static_cast<uint16_t>(options.version),
                          options.secondary, options.large});
  std::unique_ptr<K72UploadSession, UploadEndFunction> owner(session, UploadEnd(options.kind));
  size_t blocks = 0;
  const size_t bytes = WriteStream(session, UploadGet(options.kind), output, blocks);
  std::printf("%s: %zu blocks, %zu bytes\n", output.c_str(), blocks, bytes);
  if (options.kind != "firmware" && AllGlyphsBlank(ReadBytes(output)))
    std::fprintf(stderr, "%s\n", BlankGlyphsWarning(options.input).c_str());
}

// The listing of a block stream. Sectors are listed with their data piece counts; the region
// check is recomputed over the protected sectors (numbers 103 on) as they stand in flash after
// the stream: erased to FF, then written piece by piece.
class StreamInspector {
 public:
  explicit StreamInspector(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}

  // Lists the stream on standard output; throws for a malformed stream or a wrong region check.
  void Run() {
    size_t at = 0;
    while (at < bytes_.size()) {
      if (bytes_.size() - at < 4 || bytes_[at] != 0x1B || bytes_[at + 1] != 0xCD) {
        FlushSector();
        throw CommandError("offset " + std::to_string(at) + ": not an upload command (byte " +
                           Hex(bytes_[at], 2) + ")");
      }
      const size_t count = bytes_[at + 2];
      const uint8_t code = bytes_[at + 3];
      if (bytes_.size() - at - 4 < count) {
        FlushSector();
        throw CommandError("offset " + std::to_string(at) + ": the command 1B CD " + Hex(count, 2) +
                           " " + Hex(code, 2) + " is cut short");
      }
      Command(at, count, code, bytes_.data() + at + 4);
      at += 4 + count;
    }
    FlushSector();
    std::printf("%zu sectors, %zu data pieces, %zu bytes\n", sectors_, pieces_, bytes_.size());
    if (bad_crc_) throw CommandError("a CRC in the stream does not match the data");
  }

 private:
  void Command(size_t at, size_t count, uint8_t code, const uint8_t *data) {
    if (code == 0xF6 && count == 1) {
      FlushSector();
      sector_ = data[0];
      in_sector_ = true;
      sector_pieces_ = 0;
      ++sectors_;
      flash_[sector_].assign(4096, 0xFF);  // the printer erases the sector first
      return;
    }
    if (code == 0xF7 && count == 0x80) {
      if (!in_sector_)
        throw CommandError("offset " + std::to_string(at) + ": data before any sector start");
      if (sector_pieces_ == 32)
        throw CommandError("offset " + std::to_string(at) +
                           ": more than 32 data pieces in sector " + Hex(sector_, 2));
      std::copy(data, data + 128, flash_[sector_].begin() + 128 * sector_pieces_);
      ++sector_pieces_;
      ++pieces_;
      return;
    }
    FlushSector();
    if (code == 0xF7) return Record(data, count);
    if (code == 0xFA && count == 0x0B) return RegionCheck(data);
    if (code == 0xF8 && count == 0) {
      std::printf("upload end\n");
      return;
    }
    std::printf("command 1B CD %s %s with %zu bytes\n", Hex(count, 2).c_str(), Hex(code, 2).c_str(),
                count);
  }

  void FlushSector() {
    if (!in_sector_) return;
    const std::string pieces = sector_pieces_ == 0 ? std::string("no data")
                               : sector_pieces_ == 1
                                   ? std::string("1 data piece")
                                   : std::to_string(sector_pieces_) + " data pieces";
    std::printf("sector start %s (%u): %s\n", Hex(sector_, 2).c_str(), unsigned{sector_},
                pieces.c_str());
    in_sector_ = false;
  }

  // A configuration or manufacturing record: format, length and CRC (low byte first) at its end.
  void Record(const uint8_t *data, size_t count) {
    std::printf("record of %zu bytes", count);
    if (count >= 6) {
      const unsigned format = data[0] | data[1] << 8;
      const unsigned length = data[2] | data[3] << 8;
      const unsigned stored = data[count - 2] | data[count - 1] << 8;
      const unsigned computed = K72Tb_CsmCalcCrc16Bit(0, data, 0, static_cast<uint32_t>(count - 2));
      std::printf(": format %u, length %u, CRC %s, recomputed %s: %s", format, length,
                  Hex(stored, 4).c_str(), Hex(computed, 4).c_str(),
                  stored == computed ? "matches" : "DIFFERS");
      bad_crc_ = bad_crc_ || stored != computed;
    }
    std::printf("\n");
  }

  void RegionCheck(const uint8_t *data) {
    const uint32_t size = static_cast<uint32_t>(data[3]) << 16 | data[4] << 8 | data[5];
    const unsigned stored = data[9] << 8 | data[10];
    const uint32_t sectors = size / 4096;
    uint16_t crc = 0;
    for (uint32_t i = 0; i < sectors; ++i) {
      const auto found = flash_.find(static_cast<uint8_t>(103 + i));
      crc = found == flash_.end() ? K72Tb_CsmCalcCrc16Bit(crc, nullptr, 0xFF, 4096)
                                  : K72Tb_CsmCalcCrc16Bit(crc, found->second.data(), 0, 4096);
    }
    if (size % 4096 != 0) crc = K72Tb_CsmCalcCrc16Bit(crc, nullptr, 0xFF, size % 4096);
    const bool matches = crc == stored;
    std::printf("region check: %u bytes (sectors 67 to %s), CRC %s, recomputed %s: %s\n", size,
                Hex(103 + (sectors == 0 ? 0 : sectors - 1), 2).c_str(), Hex(stored, 4).c_str(),
                Hex(crc, 4).c_str(), matches ? "matches" : "DIFFERS");
    bad_crc_ = bad_crc_ || !matches;
  }

  const std::vector<uint8_t> &bytes_;
  std::map<uint8_t, std::vector<uint8_t>> flash_;
  bool in_sector_ = false;
  uint8_t sector_ = 0;
  size_t sector_pieces_ = 0;
  size_t sectors_ = 0;
  size_t pieces_ = 0;
  bool bad_crc_ = false;
};

void Inspect(const std::string &path) {
  RequireFile(path);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  if (bytes.empty()) throw CommandError(path + " is empty");
  StreamInspector(bytes).Run();
  if (AllGlyphsBlank(bytes)) std::fprintf(stderr, "%s\n", BlankGlyphsWarning(path).c_str());
}

}  // namespace

void AddUploadCommands(CLI::App &app) {
  CLI::App *upload = app.add_subcommand(
      "upload",
      "Upload firmware and fonts to a printer, or prepare upload data: save it to a binary "
      "upload file, inspect one");
  upload->require_subcommand(1);

  auto options = std::make_shared<SaveOptions>();
  CLI::App *save = upload->add_subcommand("save",
                                          "Write the blocks a firmware, character set or wide "
                                          "character set upload sends to a .K72BIN file");
  save->add_option("KIND", options->kind, "firmware, charset or wide")
      ->required()
      ->check(CLI::IsMember({"firmware", "charset", "wide"}));
  save->add_option("FILE", options->input,
                   "Intel HEX firmware file (CR LF lines) or Windows bitmap")
      ->required();
  save->add_option("-o,--output", options->output,
                   "binary upload file to write (.K72BIN is added when it has no extension)")
      ->required();
  save->add_option("--version", options->version, "firmware version code of the printer")
      ->check(CLI::IsMember({1300, 1310, 1320, 2000, 2010, 3000}))
      ->capture_default_str();
  save->add_flag("--secondary", options->secondary, "charset: the secondary set (default primary)");
  save->add_flag("--large", options->large,
                 "charset: 12 x 24 glyphs, a 416 x 200 picture (default 8 x 16, 288 x 136)");
  save->callback([options] { Save(*options); });

  auto path = std::make_shared<std::string>();
  CLI::App *inspect = upload->add_subcommand(
      "inspect", "List the commands of a binary upload file and check its region check");
  inspect->add_option("FILE", *path, "binary upload file")->required();
  inspect->callback([path] { Inspect(*path); });

  AddUploadPrinterCommands(*upload);
}

}  // namespace k72::cli
