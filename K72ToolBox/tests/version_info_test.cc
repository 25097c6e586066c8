/*
 * Tests how version texts are parsed and how K72Tb_LvInit reads them from a file. kValid pairs
 * texts with the release, version, beta letter and beta flag they must give, and kInvalid holds
 * texts to refuse. Both tables feed the direct parser ParseFileVersion and K72Tb_LvInit on a file
 * carrying the text in a version note written by WriteVersionedFile. The fixture makes a
 * per-process temporary directory that TearDown removes. Further tests read the library's own file
 * and pass null to every accessor.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "K72Platform/file_version.h"
#include "K72TB.h"
#include "version_text.h"

namespace {

struct Expected {
  const char *text;
  const char *release, *version, *beta;
  int32_t is_beta;
};

// Release is the first number. Version joins the second and third with a dot, the third padded to
// two digits (8 gives "08"). Beta 0 gives "0" and no beta; 1 to 26 give a to z, and larger numbers
// stay at z, while the text "00" counts as beta a. Any non-digits separate the numbers, and text
// after the fourth is ignored.
constexpr Expected kValid[] = {
    {"1, 1, 8, 0", "1", "1.08", "0", 0},
    {"1, 1, 8, 2", "1", "1.08", "b", 1},
    {"1, 2, 10, 3", "1", "2.10", "c", 1},
    {"1, 1, 8, 00", "1", "1.08", "a", 1},
    {"1, 1, 8, 1", "1", "1.08", "a", 1},
    {"1, 1, 8, 26", "1", "1.08", "z", 1},
    {"1, 1, 8, 999", "1", "1.08", "z", 1},
    {"1.08.0.0", "1", "08.00", "0", 0},
    {"123, 45, 67, 0", "123", "45.67", "0", 0},
    {"1, 2, 345, 0", "1", "2.345", "0", 0},
    {"1, 1, 8, 0 trailing text 77", "1", "1.08", "0", 0},
    {"v1-1-8-0", "1", "1.08", "0", 0},
};

// Each entry breaks a limit: four numbers are needed, the release has at most three digits, the
// first version part at most two, the version at most five characters and the beta number at most
// three digits.
constexpr const char *kInvalid[] = {
    "",                // no version
    "1, 1, 8",         // only three numbers
    "1234, 1, 8, 0",   // a release of four digits
    "1, 123, 8, 0",    // a first version part of three digits
    "2, 12, 345, 27",  // a digit follows 34
    "1, 45, 678, 0",   // the version keeps to five characters: 8 is left over
    "1, 1, 8, 1000",   // a beta number of four digits
    "no digits at all",
};

TEST(VersionText, ParsesTheFourNumbers) {
  for (const Expected &e : kValid) {
    SCOPED_TRACE(e.text);
    auto parsed = k72::toolbox::ParseFileVersion(e.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_STREQ(parsed->release, e.release);
    EXPECT_STREQ(parsed->version, e.version);
    EXPECT_STREQ(parsed->beta, e.beta);
    // is_beta is an int in the table and compared here as a flag.
    EXPECT_EQ(parsed->is_beta, e.is_beta == 1);
  }
}

TEST(VersionText, RefusesMalformedTexts) {
  for (const char *text : kInvalid) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(k72::toolbox::ParseFileVersion(text).has_value());
  }
}

class VersionInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() / ("k72-lv-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string FileWithVersion(const char *text) {
    // Each call rewrites the same file, so each loop pass sees only the text of its current entry.
    auto path = dir_ / "component.dll";
    EXPECT_TRUE(k72::platform::WriteVersionedFile(path, text));
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(VersionInfo, ReadsTheFilesNote) {
  for (const Expected &e : kValid) {
    SCOPED_TRACE(e.text);
    // Each handle is released by K72Tb_LvExit before the next entry.
    K72VersionInfo *info = K72Tb_LvInit(FileWithVersion(e.text).c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(K72Tb_LvGetRelease(info), e.release);
    EXPECT_STREQ(K72Tb_LvGetVersion(info), e.version);
    EXPECT_STREQ(K72Tb_LvGetBeta(info), e.beta);
    EXPECT_EQ(K72Tb_LvIsBeta(info), e.is_beta);
    K72Tb_LvExit(info);
  }
}

TEST_F(VersionInfo, FailuresGiveNull) {
  for (const char *text : kInvalid) {
    SCOPED_TRACE(text);
    EXPECT_EQ(K72Tb_LvInit(FileWithVersion(text).c_str()), nullptr);
  }
  EXPECT_EQ(K72Tb_LvInit(nullptr), nullptr);
  EXPECT_EQ(K72Tb_LvInit((dir_ / "missing").c_str()), nullptr);
  std::filesystem::path plain = dir_ / "plain.txt";
  { std::ofstream(plain) << "1, 1, 8, 0"; }  // a version text outside a note is no version
  // A file whose content is only the text, without a version note, must be refused like one with
  // no version.
  EXPECT_EQ(K72Tb_LvInit(plain.c_str()), nullptr);
}

TEST_F(VersionInfo, OwnLibraryFile) {
  Dl_info dl{};
  // dladdr gives the path of the shared object holding K72Tb_LvInit, so the library reads its own
  // file's note. That note must say release 1, version 1.08, not beta.
  ASSERT_NE(dladdr(reinterpret_cast<void *>(&K72Tb_LvInit), &dl), 0);
  K72VersionInfo *info = K72Tb_LvInit(dl.dli_fname);
  ASSERT_NE(info, nullptr) << dl.dli_fname;
  EXPECT_STREQ(K72Tb_LvGetVersion(info), "1.08");
  EXPECT_STREQ(K72Tb_LvGetRelease(info), "1");
  EXPECT_EQ(K72Tb_LvIsBeta(info), 0);
  K72Tb_LvExit(info);
}

// Each accessor answers a null handle with null or 0, and K72Tb_LvExit accepts null.
TEST(VersionInfoNull, AccessorsAcceptNull) {
  EXPECT_EQ(K72Tb_LvGetVersion(nullptr), nullptr);
  EXPECT_EQ(K72Tb_LvGetRelease(nullptr), nullptr);
  EXPECT_EQ(K72Tb_LvGetBeta(nullptr), nullptr);
  EXPECT_EQ(K72Tb_LvIsBeta(nullptr), 0);
  K72Tb_LvExit(nullptr);
}

}  // namespace
