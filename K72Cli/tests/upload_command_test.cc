// Runs the built k72 program: k72 upload save and k72 upload inspect on files made here.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "K72TB.h"

// Passed to posix_spawn so the child runs with the test's own environment.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// status stays -1 when the spawn fails or the child does not exit normally.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty string, because the stream fails and the iterator range is
  // empty.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class UploadCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the buffer is passed to it writable and dir_ then
    // takes the changed name.
    std::string pattern = (fs::temp_directory_path() / "k72-cli-upload-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // Removes the folder with every file a test wrote, including the captured output files.
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string &name) const { return (dir_ / name).string(); }
  std::string Write(const std::string &name, const std::string &bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  // Runs k72 with the arguments; its exit status and what it wrote.
  Result K72(std::vector<std::string> args) const {
    args.insert(args.begin(), K72_CLI_PATH);
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, Path("stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, Path("stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Result result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      // Only a normal exit sets the status; a child killed by a signal leaves -1.
      if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadText(Path("stdout"));
    result.err = ReadText(Path("stderr"));
    return result;
  }

  fs::path dir_;
};

// Intel HEX: 16 bytes at 0000 and 4 at 20010 (sector 32), CR LF lines.
const std::string kFirmware =
    ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
    ":020000040002F8\r\n"
    ":0400100011223344E2\r\n"
    ":00000001FF\r\n";

// An uncompressed 1-bit bitmap of the given size, white, with pixel (0, 0) black.
std::string Bitmap(int width, int height) {
  // Rows of a 1-bit bitmap are padded to 4 bytes: a width of 416 gives (416 + 31) / 32 * 4 = 52
  // bytes, and a width of 288 gives 9 * 4 = 36 bytes.
  const int row = (width + 31) / 32 * 4;
  // The 62 header bytes are the 14-byte file header, the 40-byte info header and two 4-byte
  // palette entries.
  std::string bytes(62 + static_cast<size_t>(row) * height, '\0');
  // Stores value little-endian in size bytes, as the bitmap format requires.
  const auto put = [&](size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, static_cast<uint32_t>(bytes.size()), 4);
  put(10, 62, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  // A positive height means the rows are stored bottom-up; the compression field is left at zero,
  // meaning uncompressed.
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 1, 2);
  put(54, 0x000000, 4);  // index 0 black
  put(58, 0xFFFFFF, 4);  // index 1 white
  // All bits set makes every pixel palette index 1, white.
  for (size_t i = 62; i < bytes.size(); ++i) bytes[i] = '\xFF';
  // With the rows stored bottom-up, the top row is the last one; 0x7F clears the high bit, the
  // leftmost pixel, to index 0.
  bytes[62 + static_cast<size_t>(row) * (height - 1)] = '\x7F';  // top row, first pixel
  return bytes;
}

template <typename Get>
Bytes Stream(K72UploadSession *session, Get get) {
  Bytes all;
  uint8_t *piece = nullptr;
  uint16_t length = 0;
  // first is 1 on the first call and 0 after it. Each piece is appended until get returns false,
  // so the result is the whole stream as the library hands it out.
  for (int32_t first = 1; get(session, first, &piece, &length); first = 0)
    all.insert(all.end(), piece, piece + length);
  return all;
}

TEST_F(UploadCommandTest, SavesFirmwareAsTheUploadSendsItAndInspectsIt) {
  const std::string hex = Write("main.K72FW", kFirmware);
  // No --version is given, and -o names the file without an extension.
  const Result saved = K72({"upload", "save", "firmware", hex, "-o", Path("main")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // A name without extension gets .K72BIN.
  const std::string file = ReadText(Path("main.K72BIN"));
  // The saved file must equal, byte for byte, what the library's firmware session streams for the
  // same HEX file.
  K72UploadSession *session = K72Tb_UfStartFirmwareUpload(3000, hex.c_str());
  const Bytes expected = Stream(session, K72Tb_UfGetFirmwareData);
  K72Tb_UfEndFirmwareUpload(session);
  EXPECT_EQ(Bytes(file.begin(), file.end()), expected);
  EXPECT_NE(saved.out.find("27 blocks"), std::string::npos) << saved.out;

  const Result listing = K72({"upload", "inspect", Path("main.K72BIN")});
  ASSERT_EQ(listing.status, 0) << listing.err;
  for (const char *line :
       {"sector start 67 (103): 32 data pieces\n", "sector start 68 (104): no data\n",
        "sector start 7F (127): no data\nregion check: 102400 bytes (sectors 67 to 7F)",
        ": matches\n", "sector start 20 (32): 1 data piece\nupload end\n",
        "26 sectors, 33 data pieces"})
    EXPECT_NE(listing.out.find(line), std::string::npos) << line << "\n" << listing.out;

  // A changed byte in the protected region no longer matches the region check.
  std::string broken = file;
  // Flipping one bit inside the protected region must turn the inspect into a failure (exit 1)
  // that names the mismatch.
  broken[9] ^= 0x01;
  const Result damaged = K72({"upload", "inspect", Write("broken.K72BIN", broken)});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("DIFFERS"), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.err.find("does not match"), std::string::npos) << damaged.err;
}

TEST_F(UploadCommandTest, SavesCharacterSets) {
  const std::string bmp = Write("set.12X24.K72CS", Bitmap(416, 200));
  const Result saved = K72({"upload", "save", "charset", bmp, "--large", "--secondary", "--version",
                            "2010", "-o", Path("set.K72BIN")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The expected stream comes from the library's charset session for the same bitmap, and the save
  // must match it byte for byte.
  K72UploadSession *session = K72Tb_UcStartCharsetUpload(2010, bmp.c_str(), 1, 1);
  const Bytes expected = Stream(session, K72Tb_UcGetCharsetData);
  K72Tb_UcEndCharsetUpload(session);
  const std::string file = ReadText(Path("set.K72BIN"));
  EXPECT_EQ(Bytes(file.begin(), file.end()), expected);
  EXPECT_EQ(static_cast<uint8_t>(file[4]), 26);
  EXPECT_EQ(static_cast<uint8_t>(file[9]), 0x80);  // the top-left pixel of character 0

  const Result listing = K72({"upload", "inspect", Path("set.K72BIN")});
  ASSERT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.out.find("sector start 1D (29): 32 data pieces\n4 sectors, 128 data pieces"),
            std::string::npos)
      << listing.out;

  const std::string wide = Write("wide.K72WCS", Bitmap(336, 11340));
  ASSERT_EQ(K72({"upload", "save", "wide", wide, "-o", Path("wide.K72BIN")}).status, 0);
  // The wide save is checked only by its size here.
  EXPECT_EQ(fs::file_size(Path("wide.K72BIN")), 128u * 4229u);
}

TEST_F(UploadCommandTest, ErrorsNameTheCause) {
  // A one-record HEX file used both as firmware with no usable data and as a file that is not a
  // bitmap.
  const std::string all_ff = Write("ff.K72FW", ":02000000FFFF00\r\n");
  std::string lf_only = kFirmware;
  std::erase(lf_only, '\r');
  // A failing save aimed at this file must leave its contents as they are.
  Write("old.K72BIN", "keep me");
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"missing file",
       {"upload", "save", "firmware", Path("none.K72FW"), "-o", Path("x")},
       "file not found: "},
      {"no data",
       {"upload", "save", "firmware", all_ff, "-o", Path("x")},
       "no data in the firmware file"},
      {"LF lines",
       {"upload", "save", "firmware", Write("lf.K72FW", lf_only), "-o", Path("x")},
       "LF only"},
      {"not a record",
       {"upload", "save", "firmware", Write("bad.K72FW", kFirmware + "hello\r\n"), "-o", Path("x")},
       "line 5 is not an Intel HEX record"},
      {"not a bitmap",
       {"upload", "save", "charset", all_ff, "-o", Path("x")},
       "is not a Windows bitmap"},
      {"wrong size",
       {"upload", "save", "charset", Write("small.bmp", Bitmap(288, 137)), "-o", Path("x")},
       "is 288 x 137 pixels; expected 288 x 136 pixels (primary 8 x 16 character set)"},
      {"wrong wide size",
       {"upload", "save", "wide", Write("wide.bmp", Bitmap(400, 11340)), "-o", Path("x")},
       "expected 400 x 11375 pixels (24 x 24 glyphs) or 336 x 11340 pixels (20 x 20 glyphs)"},
      {"charset switch on firmware",
       {"upload", "save", "firmware", all_ff, "--large", "-o", Path("x")},
       "apply to charset uploads only"},
      {"unknown version",
       {"upload", "save", "firmware", all_ff, "--version", "1234", "-o", Path("x")},
       "1234"},
      {"an existing file is kept when saving fails",
       {"upload", "save", "firmware", all_ff, "-o", Path("old.K72BIN")},
       "no data"},
      {"inspect a text", {"upload", "inspect", all_ff}, "offset 0: not an upload command"},
      {"inspect a missing file", {"upload", "inspect", Path("none.K72BIN")}, "file not found"},
  };
  // Every case must fail with a nonzero status and name its cause on standard error.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = K72(c.args);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // No failing save with -o x may leave x.K72BIN behind.
  EXPECT_FALSE(fs::exists(Path("x.K72BIN")));
  EXPECT_EQ(ReadText(Path("old.K72BIN")), "keep me");
}

// The template is a picture the readers take; left empty it saves with a warning that every
// glyph is blank, and a glyph drawn in pure black into it comes out.
TEST_F(UploadCommandTest, TemplatesFitTheReadersAndBlankFontsAreReported) {
  struct Case {
    std::vector<std::string> template_args;
    std::vector<std::string> save_args;
  };
  // The wide save takes no --large switch: as the "wrong wide size" case shows, it accepts either
  // of two picture sizes, so the large template is saved with a plain wide.
  const Case cases[] = {
      {{"charset"}, {"charset"}},
      {{"charset", "--large"}, {"charset", "--large"}},
      {{"wide"}, {"wide"}},
      {{"wide", "--large"}, {"wide"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.template_args[0] + (c.template_args.size() > 1 ? " --large" : ""));
    std::vector<std::string> args = {"upload", "template"};
    args.insert(args.end(), c.template_args.begin(), c.template_args.end());
    // Each case overwrites the same template and upload files.
    args.insert(args.end(), {"-o", Path("empty.bmp")});
    const Result made = K72(args);
    ASSERT_EQ(made.status, 0) << made.err;
    args = {"upload", "save"};
    args.insert(args.end(), c.save_args.begin(), c.save_args.end());
    args.insert(args.end(), {Path("empty.bmp"), "-o", Path("empty.K72BIN")});
    const Result saved = K72(args);
    ASSERT_EQ(saved.status, 0) << saved.err;
    // The blank warning goes to standard error while the save still succeeds.
    EXPECT_NE(saved.err.find("every glyph of " + Path("empty.bmp") + " is blank"),
              std::string::npos)
        << saved.err;
    const Result listed = K72({"upload", "inspect", Path("empty.K72BIN")});
    EXPECT_NE(listed.err.find("is blank"), std::string::npos) << listed.err;
  }

  // One black pixel at the top left of character 1's cell (column 1: x = 9) in the 8 x 16
  // template: character 1's first glyph byte is 80, and there is no warning.
  ASSERT_EQ(K72({"upload", "template", "charset", "-o", Path("one.bmp")}).status, 0);
  std::string picture = ReadText(Path("one.bmp"));
  // The pixel data offset is read from header bytes 10 and 11, the low 16 bits of the 4-byte
  // field.
  const uint32_t pixels = static_cast<uint8_t>(picture[10]) | static_cast<uint8_t>(picture[11])
                                                                  << 8;
  const size_t row = 288;               // 8 bits per pixel, a multiple of 4
  // With 136 rows stored bottom-up, the top row is row 135 from the start of the pixel data, and
  // column 9 is the first pixel of character 1's cell.
  picture[pixels + row * 135 + 9] = 1;  // the top row is stored last; index 1 is black
  Write("one.bmp", picture);
  const Result saved =
      K72({"upload", "save", "charset", Path("one.bmp"), "-o", Path("one.K72BIN")});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // One drawn pixel is enough to suppress the blank warning, so standard error stays empty.
  EXPECT_EQ(saved.err, "");
  const std::string stream = ReadText(Path("one.K72BIN"));
  // An 8-pixel-wide glyph takes one byte per row, 16 bytes for 16 rows, so glyph 1 starts 16 bytes
  // after the 5-byte sector start and the 4-byte piece header.
  EXPECT_EQ(static_cast<uint8_t>(stream[5 + 4 + 16]), 0x80);  // sector start, piece header, glyph 1
}

TEST_F(UploadCommandTest, PrinterUploadsCheckTheFileBeforeThePrinter) {
  // Neither the printer "Nobody" nor x.bmp exists, but the error must be about the version 2010,
  // showing that this check comes first.
  const Result wide_old = K72({"upload", "wide", "Nobody", Path("x.bmp"), "--version", "2010"});
  EXPECT_EQ(wide_old.status, 1);
  EXPECT_NE(wide_old.err.find("firmware 3.00 or higher"), std::string::npos) << wide_old.err;
  const Result template_help = K72({"upload", "template", "--help"});
  EXPECT_NE(template_help.out.find("cells 9 x 17, C = 32, 8 rows, 288 x 136 pixels"),
            std::string::npos)
      << template_help.out;
}

}  // namespace
