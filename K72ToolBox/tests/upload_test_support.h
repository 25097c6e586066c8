// Helpers of the upload tests: a scratch folder, files, outside tools on PATH, a Windows bitmap
// writer for pictures drawn in code, and collecting a session's block stream.
//
//   UploadTempDir dir;
//   Picture picture(288, 136);
//   picture.Set(9, 34, kBlack);
//   dir.Write("set.bmp", EncodeBmp(picture, 1));
//   std::vector<Block> blocks = CollectCharset(K72Tb_UcStartCharsetUpload(3000, path, 0, 0));
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72TB.h"

extern char **environ;

namespace k72::upload_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A fresh folder, removed with everything in it at the end of the test.
class UploadTempDir {
 public:
  UploadTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "k72-upload-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~UploadTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  UploadTempDir(const UploadTempDir &) = delete;
  UploadTempDir &operator=(const UploadTempDir &) = delete;

  std::string Path(const std::string &name) const { return (path_ / name).string(); }
  std::string Write(const std::string &name, const Bytes &bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  std::string Write(const std::string &name, std::string_view text) const {
    return Write(name, ToBytes(text));
  }

 private:
  std::filesystem::path path_;
};

inline Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The full path of a program on PATH, or "" when there is none.
inline std::string FindOnPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs a program found on PATH with the arguments and waits for it; its exit status, or -1.
inline int RunTool(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Fails the test unless the tool the suite installs (see the CI script) is there.
#define K72_REQUIRE_TOOL(name, package)                                            \
  do {                                                                             \
    if (::k72::upload_test::FindOnPath(name).empty())                              \
      FAIL() << name << " is not on PATH; install the Debian package " << package; \
  } while (0)

// A picture drawn in code: 0xRRGGBB per pixel, white to begin with.
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kBlack = 0x000000;
struct Picture {
  Picture(int32_t w, int32_t h) : width(w), height(h), rgb(static_cast<size_t>(w) * h, kWhite) {}
  void Set(int32_t x, int32_t y, uint32_t colour) {
    rgb[static_cast<size_t>(y) * width + x] = colour;
  }
  uint32_t At(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  int32_t width;
  int32_t height;
  std::vector<uint32_t> rgb;
};

inline void PutLe(Bytes &bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// An uncompressed bitmap with a 40-byte information header, bottom row first. Indexed depths
// get a colour table of the picture's colours in order of first use (white first), filled up
// with mid grey to the full size of the depth.
inline Bytes EncodeBmp(const Picture &picture, int bits) {
  std::vector<uint32_t> palette;
  std::map<uint32_t, uint32_t> index;
  // Pictures are mostly one colour: remember the last lookup.
  uint32_t last_colour = kWhite, last_index = 0;
  const auto index_of = [&](uint32_t colour) {
    if (colour != last_colour) {
      last_colour = colour;
      last_index = index.emplace(colour, static_cast<uint32_t>(palette.size())).first->second;
      if (last_index == palette.size()) palette.push_back(colour);
    }
    return last_index;
  };
  if (bits != 24) {
    palette.push_back(kWhite);
    index[kWhite] = 0;
    for (uint32_t colour : picture.rgb) index_of(colour);
    if (palette.size() > (size_t{1} << bits)) std::abort();
    palette.resize(size_t{1} << bits, 0x808080);
  }
  const size_t row = (static_cast<size_t>(picture.width) * bits + 31) / 32 * 4;
  const size_t offset = 54 + 4 * palette.size();
  Bytes bytes(offset + row * picture.height, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutLe(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
  PutLe(bytes, 10, static_cast<uint32_t>(offset), 4);
  PutLe(bytes, 14, 40, 4);
  PutLe(bytes, 18, static_cast<uint32_t>(picture.width), 4);
  PutLe(bytes, 22, static_cast<uint32_t>(picture.height), 4);
  PutLe(bytes, 26, 1, 2);
  PutLe(bytes, 28, static_cast<uint32_t>(bits), 2);
  for (size_t i = 0; i < palette.size(); ++i) {
    bytes[54 + 4 * i] = static_cast<uint8_t>(palette[i]);
    bytes[55 + 4 * i] = static_cast<uint8_t>(palette[i] >> 8);
    bytes[56 + 4 * i] = static_cast<uint8_t>(palette[i] >> 16);
  }
  for (int32_t y = 0; y < picture.height; ++y) {
    uint8_t *out = bytes.data() + offset + row * (picture.height - 1 - y);
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint32_t colour = picture.At(x, y);
      if (bits == 24) {
        out[3 * x] = static_cast<uint8_t>(colour);
        out[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(colour >> 16);
        continue;
      }
      const uint32_t i = index_of(colour);
      if (bits == 8) out[x] = static_cast<uint8_t>(i);
      if (bits == 4) out[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? i << 4 : i);
      if (bits == 1) out[x / 8] |= static_cast<uint8_t>(i << (7 - x % 8));
    }
  }
  return bytes;
}

// Where a character set picture keeps its glyphs and where the printer's glyph data keeps them:
// character n is drawn in the cell at column n % columns, row n / columns of the picture; its
// glyph starts at byte n * slot_bytes of the data, row_bytes a glyph row.
struct GlyphLayout {
  int columns, count;  // cells a picture row; characters
  int glyph_width, glyph_height;
  int cell_width, cell_height;
  int row_bytes, slot_bytes;
};

// The glyph data (size bytes) a picture should give, worked out pixel by pixel: a black pixel is
// a set bit, the leftmost pixel of a glyph row the highest bit of its first byte.
inline Bytes GlyphsFromPicture(const Picture &picture, const GlyphLayout &layout, size_t size) {
  Bytes data(size, 0);
  for (int n = 0; n < layout.count; ++n)
    for (int j = 0; j < layout.glyph_height; ++j)
      for (int k = 0; k < layout.glyph_width; ++k)
        if (picture.At(n % layout.columns * layout.cell_width + k,
                       n / layout.columns * layout.cell_height + j) == kBlack)
          data[n * layout.slot_bytes + j * layout.row_bytes + k / 8] |=
              static_cast<uint8_t>(0x80 >> (k % 8));
  return data;
}

// The same picture as a binary PPM, for ImageMagick to convert.
inline Bytes EncodePpm(const Picture &picture) {
  const std::string header =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  for (uint32_t colour : picture.rgb) {
    bytes.push_back(static_cast<uint8_t>(colour >> 16));
    bytes.push_back(static_cast<uint8_t>(colour >> 8));
    bytes.push_back(static_cast<uint8_t>(colour));
  }
  return bytes;
}

// One Intel HEX record, upper-case digits, with its checksum, without a line ending.
inline std::string HexRecord(uint8_t type, uint16_t address, const Bytes &data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Bytes raw = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
               static_cast<uint8_t>(address), type};
  raw.insert(raw.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t byte : raw) sum = static_cast<uint8_t>(sum + byte);
  raw.push_back(static_cast<uint8_t>(-sum));
  std::string line = ":";
  for (uint8_t byte : raw) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 15];
  }
  return line;
}

// Every block of a session, in order, fetched as the upload tool does (first call with first set).
using Block = Bytes;
template <typename Get>
std::vector<Block> Collect(K72UploadSession *session, Get get) {
  std::vector<Block> blocks;
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  for (int32_t first = 1; get(session, first, &piece, &length) == 1; first = 0) {
    blocks.emplace_back(piece, piece + length);
    if (blocks.size() > 10000) break;  // a stream that never ends
  }
  return blocks;
}

// A call of a block stream's get function that hands out nothing: it returns 0 and clears both
// outputs (set to something else before the call, so that an output left as it was shows).
template <typename Get>
void ExpectNoBlock(Get get, K72UploadSession *session, int32_t first) {
  uint8_t *piece = reinterpret_cast<uint8_t *>(1);
  uint16_t length = 1;
  EXPECT_EQ(get(session, first, &piece, &length), 0);
  EXPECT_EQ(piece, nullptr);
  EXPECT_EQ(length, 0);
}

inline Bytes Concat(const std::vector<Block> &blocks) {
  Bytes all;
  for (const Block &block : blocks) all.insert(all.end(), block.begin(), block.end());
  return all;
}

}  // namespace k72::upload_test
