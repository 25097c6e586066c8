/*
 * Tests reading and writing a file's version note: the note in the built library itself, round
 * trips through WriteVersionedFile, files that carry no note, and truncated or byte-damaged files,
 * which must yield either the right version or none without crashing. Each test works in a
 * temporary folder of its own, created in SetUp and removed in TearDown.
 */
#include "K72Platform/file_version.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "K72Platform/K72Platform.h"

namespace k72::platform {
namespace {

class FileVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("k72-version-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<char> ReadAll(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteAll(const std::filesystem::path &p, const std::vector<char> &bytes) {
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path dir_;
};

TEST_F(FileVersionTest, BuiltLibraryCarriesItsNote) {
  Dl_info info{};
  // dladdr on an exported function gives the path of the loaded object that holds it, so the
  // version read is that of the library under test.
  ASSERT_NE(dladdr(reinterpret_cast<void *>(&K72Pf_GetLastError), &info), 0);
  auto text = ReadFileVersion(info.dli_fname);
  ASSERT_TRUE(text.has_value()) << info.dli_fname;
  EXPECT_EQ(*text, "1, 1, 8, 0");
}

TEST_F(FileVersionTest, WrittenStubRoundTrips) {
  // A non-numeric string and one with trailing text are among the cases, so the note is expected
  // to hold any text and give it back unchanged.
  for (std::string_view version : {"1, 1, 8, 0", "2, 12, 345, 27", "x", "1.08.0.0 trailing text"}) {
    SCOPED_TRACE(version);
    auto path = dir_ / "K72RC.dll";
    ASSERT_TRUE(WriteVersionedFile(path, version));
    EXPECT_EQ(ReadFileVersion(path), std::string(version));
  }
}

TEST_F(FileVersionTest, FilesWithoutANoteHaveNoVersion) {
  WriteAll(dir_ / "plain.txt", {'1', ',', ' ', '1'});
  EXPECT_FALSE(ReadFileVersion(dir_ / "plain.txt"));
  EXPECT_FALSE(ReadFileVersion(dir_ / "missing"));
  EXPECT_FALSE(ReadFileVersion(dir_));  // a folder
  // A file written with an empty version still reads back as having no version.
  WriteVersionedFile(dir_ / "empty", "");
  EXPECT_FALSE(ReadFileVersion(dir_ / "empty"));
}

TEST_F(FileVersionTest, DamagedFilesNeverCrashTheReader) {
  auto good = dir_ / "good";
  ASSERT_TRUE(WriteVersionedFile(good, "1, 1, 8, 0"));
  const std::vector<char> bytes = ReadAll(good);
  // Every truncation, and every single byte flipped to FF, must either give the version or none.
  for (size_t length = 0; length < bytes.size(); ++length) {
    WriteAll(dir_ / "cut",
             std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(length)));
    auto text = ReadFileVersion(dir_ / "cut");
    EXPECT_TRUE(!text || *text == "1, 1, 8, 0") << "length " << length;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<char> damaged = bytes;
    // A flipped file has no expected result; the read only has to return.
    damaged[i] = static_cast<char>(0xFF);
    WriteAll(dir_ / "flip", damaged);
    (void)ReadFileVersion(dir_ / "flip");
  }
}

}  // namespace
}  // namespace k72::platform
