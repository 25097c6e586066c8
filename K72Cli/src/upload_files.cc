// Why an upload file cannot be used, and blank character sets.
#include "upload_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "K72Platform/last_error.h"
#include "bitmap_reader.h"
#include "commands.h"
#include "intel_hex.h"

namespace k72::cli {
namespace {

namespace fs = std::filesystem;

// Returns every byte of the file, so an empty file gives an empty vector; a file that cannot be
// opened throws instead.
std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandError("cannot read " + path + ": " + std::strerror(errno));
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// The error_code form of fs::status does not throw, and a failed lookup yields a status that
// fs::exists reports as absent, so any lookup error ends as "file not found"; a directory passes
// that test and is refused by the next one.
void RequireRegularFile(const std::string &path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) throw CommandError("file not found: " + path);
  if (!fs::is_regular_file(status)) throw CommandError(path + " is not a file");
}

// Why a firmware file was refused, for the user.
[[noreturn]] void ExplainFirmwareFailure(const std::string &path) {
  // Rereads the file to name the first cause that applies, in this order: empty, a line that is
  // not a record, LF-only line ends, and otherwise data that is all FF. It always throws.
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (bytes.empty()) throw CommandError("no data in the firmware file " + path + ": it is empty");
  const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  const toolbox::IntelHexImage image = toolbox::ReadIntelHex(text);
  if (image.error == toolbox::IntelHexImage::Error::kNotARecord)
    throw CommandError(path + ": line " + std::to_string(image.line) +
                       " is not an Intel HEX record (a colon and hex digits)");
  // Only a file with no CR LF at all counts as LF-only: "a\nb\n" is refused here, while "a\r\nb\n"
  // passes and falls to the last message.
  if (text.find("\r\n") == std::string_view::npos && text.find('\n') != std::string_view::npos)
    throw CommandError("no data in the firmware file " + path +
                       ": its lines end with LF only, and firmware files need CR LF line ends");
  throw CommandError("no data in the firmware file " + path +
                     ": no data record holds a byte other than FF");
}

// One accepted picture size; what labels it in the error text and must outlive the call, as the
// caller's local string does.
struct PictureSize {
  int width;
  int height;
  const char *what;
};

// Why a character set picture was refused (the toolbox's error value says which step failed).
[[noreturn]] void ExplainPictureFailure(const std::string &path, uint32_t error,
                                        const std::vector<PictureSize> &sizes) {
  // Two toolbox errors are reported at once; for any other error the picture is opened again to
  // find the step that fails: format, bits per pixel, size, then reading the pixels.
  if (error == platform::kErrorFileNotFound) throw CommandError("file not found: " + path);
  if (error == platform::kErrorNotEnoughMemory) throw CommandError("out of memory reading " + path);
  toolbox::BitmapReader picture;
  const toolbox::BitmapReader::Status status = picture.Open(path);
  if (status == toolbox::BitmapReader::Status::kBadFormat)
    throw CommandError(path + " is not a Windows bitmap: " + picture.reason());
  if (status != toolbox::BitmapReader::Status::kOk)
    throw CommandError(path + " cannot be read as a bitmap: " + picture.reason());
  const int bits = picture.bits_per_pixel();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
    throw CommandError(path + " has " + std::to_string(bits) +
                       " bits per pixel; pictures need 1, 4, 8 or 24");
  // Every accepted size is joined into the message, e.g. "400 x 11375 pixels (24 x 24 glyphs) or
  // 336 x 11340 pixels (20 x 20 glyphs)" for a wide character set.
  bool size_ok = false;
  std::string expected;
  for (const PictureSize &size : sizes) {
    size_ok = size_ok || (picture.width() == size.width && picture.height() == size.height);
    expected += (expected.empty() ? "" : " or ") + std::to_string(size.width) + " x " +
                std::to_string(size.height) + " pixels (" + size.what + ")";
  }
  if (!size_ok)
    throw CommandError("wrong picture size: " + path + " is " + std::to_string(picture.width()) +
                       " x " + std::to_string(picture.height()) + " pixels; expected " + expected);
  if (picture.ReadPixels() != toolbox::BitmapReader::Status::kOk)
    throw CommandError(path + ": " + picture.reason());
  // Every check above passed, so only the toolbox's error number is left to show.
  throw CommandError(path + " cannot be used (error " + std::to_string(error) + ")");
}

}  // namespace

std::vector<uint8_t> ReadBytes(const std::string &path) {
  return ReadAll(path);
}

void RequireFile(const std::string &path) {
  RequireRegularFile(path);
}

// Any kind other than firmware or charset starts a wide character set session. A null session
// never returns: the explain functions throw.
K72UploadSession *StartUploadSession(const UploadFile &file) {
  RequireFile(file.path);
  const char *path = file.path.c_str();
  if (file.kind == "firmware") {
    K72UploadSession *session = K72Tb_UfStartFirmwareUpload(file.version, path);
    if (session == nullptr) ExplainFirmwareFailure(file.path);
    return session;
  }
  if (file.kind == "charset") {
    K72UploadSession *session =
        K72Tb_UcStartCharsetUpload(file.version, path, file.secondary, file.large);
    if (session == nullptr) {
      const std::string set = std::string(file.secondary ? "secondary " : "primary ") +
                              (file.large ? "12 x 24" : "8 x 16") + " character set";
      // A charset picture has one allowed size: 416 x 200 with large, 288 x 136 without.
      ExplainPictureFailure(
          file.path, platform::LastError(),
          {file.large ? PictureSize{416, 200, set.c_str()} : PictureSize{288, 136, set.c_str()}});
    }
    return session;
  }
  K72UploadSession *session = K72Tb_UwcStartWideCharsetUpload(file.version, path);
  if (session == nullptr)
    ExplainPictureFailure(file.path, platform::LastError(),
                          {{400, 11375, "24 x 24 glyphs"}, {336, 11340, "20 x 20 glyphs"}});
  return session;
}

// Picks by the same kind test as StartUploadSession, so the kind given here must be the one the
// session was started with.
UploadGetFunction UploadGet(const std::string &kind) {
  return kind == "firmware"  ? K72Tb_UfGetFirmwareData
         : kind == "charset" ? K72Tb_UcGetCharsetData
                             : K72Tb_UwcGetWideCharsetData;
}

UploadEndFunction UploadEnd(const std::string &kind) {
  return kind == "firmware"  ? K72Tb_UfEndFirmwareUpload
         : kind == "charset" ? K72Tb_UcEndCharsetUpload
                             : K72Tb_UwcEndWideCharsetUpload;
}

// True only when the stream holds sector starts (F6) and 128-byte data pieces (F7 with count 80),
// at least one piece, every byte of each piece 0. Any other command makes it false, and trailing
// bytes too short to be a command are ignored.
bool AllGlyphsBlank(const std::vector<uint8_t> &stream) {
  size_t pieces = 0;
  for (size_t at = 0; at + 4 <= stream.size();) {
    if (stream[at] != 0x1B || stream[at + 1] != 0xCD) return false;  // not a block stream
    const size_t count = stream[at + 2];
    // A command cut short by the end of the stream is not a character set stream.
    if (stream.size() - at - 4 < count) return false;
    if (stream[at + 3] == 0xF7 && count == 0x80) {
      ++pieces;
      for (size_t i = 0; i < count; ++i)
        if (stream[at + 4 + i] != 0) return false;
    } else if (stream[at + 3] != 0xF6) {
      return false;  // firmware or records: not a character set
    }
    at += 4 + count;
  }
  return pieces > 0;
}

// Used after saving and after inspecting; what is a path that names the picture or the upload
// file.
std::string BlankGlyphsWarning(const std::string &what) {
  return "warning: every glyph of " + what +
         " is blank. Only pure black pixels (red, green and blue 0) count as ink, and each "
         "glyph must sit at the top left of its cell, before the blank column and row that "
         "separate the cells; `k72 upload template` writes an empty picture in that layout.";
}

}  // namespace k72::cli
