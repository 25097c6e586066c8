// What a machine and its commands promise whatever happens around them: files private to their
// owner under any umask, input that cannot run away, a full disk called by its name and nothing
// lost because of it. Real k72, monitor and virtual printer processes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run_k72.h"
#include "temp_machine.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrinter[] = "K-72 Receipt";

// Entries below root (root included) that the group or others may use, or folders not 0700.
std::vector<std::string> OpenEntries(const fs::path &root) {
  std::vector<std::string> open;
  auto check = [&open](const fs::path &path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    const mode_t mode = info.st_mode & 07777;
    const bool folder = S_ISDIR(info.st_mode);
    if ((folder && mode != 0700) || (!folder && (mode & 077) != 0)) {
      char text[16];
      std::snprintf(text, sizeof text, "%04o ", static_cast<unsigned>(mode));
      open.push_back(text + path.string());
    }
  };
  check(root);
  for (const auto &entry : fs::recursive_directory_iterator(root)) check(entry.path());
  return open;
}

bool WaitFor(const std::function<bool()> &condition, int timeout_ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class PrivateMachineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    K72({"monitor", "stop"});
    K72({"virtual-printer", "stop"});
  }
  RunResult K72(std::vector<std::string> args) { return RunK72(std::move(args), scratch_); }
  void WriteFile(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }

  fs::path scratch_ = [] {
    std::string pattern = (fs::temp_directory_path() / "k72-cli-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  ~PrivateMachineTest() override {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }
};

// A whole working machine made and used under umask 000: the registry with its journal, the
// pipes, locks, logs, the printer's journal and tickets are all the owner's alone; an older,
// open machine is tightened by k72 machine init, which says so.
TEST_F(PrivateMachineTest, AMachineUsedUnderUmask000IsItsOwnersAlone) {
  const mode_t saved = ::umask(0);
  TempMachine machine(false);
  RunResult r = K72({"machine", "init"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = K72({"virtual-printer", "start", "--output", (machine.root() / "tickets").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = K72({"virtual-printer", "address"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string device = r.out.substr(0, r.out.find('\n'));
  ASSERT_EQ(K72({"printer", "add", kPrinter, "--port", "K72PORT1", "--device", device}).status, 0);
  ASSERT_EQ(K72({"monitor", "start"}).status, 0);
  // A line and a full cut: the printer renders the ticket into the tickets folder.
  WriteFile(scratch_ / "ticket.prn", std::string("private\0\n\x1B\xCD\x04\xE8\x01\x01\0\0", 17));
  r = K72({"print", kPrinter, (scratch_ / "ticket.prn").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(WaitFor([&] {
    for (const auto &entry : fs::directory_iterator(machine.root() / "tickets"))
      if (entry.path().extension() == ".png") return true;
    return false;
  })) << "the receipt was printed and cut";
  EXPECT_EQ(OpenEntries(machine.root()), std::vector<std::string>{}) << "while everything runs";
  K72({"monitor", "stop"});
  K72({"virtual-printer", "stop"});
  EXPECT_EQ(OpenEntries(machine.root()), std::vector<std::string>{});
  ::umask(saved);

  ASSERT_EQ(::chmod(machine.root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((machine.root() / "registry.db").c_str(), 0644), 0);
  r = K72({"machine", "init"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("made it private to its owner: 2 files and folders"), std::string::npos)
      << r.out;
  EXPECT_EQ(OpenEntries(machine.root()), std::vector<std::string>{});
}

// Input that is not a regular file or standard input is refused at once, and names are shown
// without their control bytes.
TEST_F(PrivateMachineTest, PrintTakesOnlyFilesAndStandardInput) {
  TempMachine machine;
  ASSERT_EQ(
      K72({"printer", "add", kPrinter, "--port", "K72PORT1", "--device", "tcp:127.0.0.1:9"}).status,
      0);
  for (const char *input : {"/dev/zero", "/tmp"}) {
    SCOPED_TRACE(input);
    const RunResult r = K72({"print", kPrinter, input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
  }
  RunResult r = K72({"send", kPrinter, "/dev/zero", "--timeout", "100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;

  const fs::path odd = scratch_ / "a\x1b[2Jb.prn";
  WriteFile(odd, "x\n");
  r = K72({"print", kPrinter, odd.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("spooled a?[2Jb.prn on"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// A machine on a small filesystem that fills up: printing says there is no space (never that
// the registry is damaged), the job queued before survives, and printing works again once
// there is room.
TEST_F(PrivateMachineTest, AFullDiskSaysNoSpaceAndLosesNothing) {
  const fs::path mount_point = scratch_ / "small";
  fs::create_directories(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a small filesystem here (needs root): " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  const fs::path root = mount_point / "machine";
  ::setenv("K72_MACHINE", root.c_str(), 1);
  ASSERT_EQ(K72({"machine", "init"}).status, 0);
  ASSERT_EQ(
      K72({"printer", "add", kPrinter, "--port", "K72PORT1", "--device", "tcp:127.0.0.1:9"}).status,
      0);
  WriteFile(scratch_ / "small.prn", "before\n");
  ASSERT_EQ(K72({"print", kPrinter, (scratch_ / "small.prn").string()}).status, 0);

  // Fill what is left.
  {
    std::ofstream filler(mount_point / "filler", std::ios::binary);
    const std::string block(64 << 10, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  WriteFile(scratch_ / "big.prn", std::string(256 << 10, 'y'));
  RunResult r = K72({"print", kPrinter, (scratch_ / "big.prn").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no space left on the device"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
  r = K72({"jobs", kPrinter});  // the registry may have no room to open either: it says so
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
  if (r.status != 0) {
    EXPECT_NE(r.err.find("no space left"), std::string::npos) << r.err;
  }

  fs::remove(mount_point / "filler");
  ASSERT_EQ(K72({"print", kPrinter, (scratch_ / "big.prn").string()}).status, 0);
  r = K72({"jobs", kPrinter});
  EXPECT_NE(r.out.find("small.prn [01]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("big.prn [02]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("big.prn [01]"), std::string::npos) << "nothing half-spooled was left";
  ::unsetenv("K72_MACHINE");
}

}  // namespace
