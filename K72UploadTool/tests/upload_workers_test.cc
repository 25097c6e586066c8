// The upload tool's workers on the real chain: the port monitor and a virtual printer with a
// flash file, each run under the terminal front end as `k72` runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "K72TB.h"
#include "binary_file.h"
#include "firmware_file.h"
#include "upload_chain.h"
#include "upload_test_support.h"
#include "upload_tool_workers.h"

namespace k72::uploadtool {
namespace {

using testing::FirmwareFile;
using testing::RunWorker;
using testing::UploadChain;
using namespace k72::upload_test;

// A primary 8 x 16 character set picture with some ink, different per seed.
std::string CharsetPicture(const UploadTempDir &dir, const std::string &name, int seed) {
  // A 288 x 136 picture with 600 random black dots. The seed makes each picture differ, so two
  // uploads give different flash bytes.
  Picture picture(288, 136);
  std::mt19937 random(seed);
  for (int i = 0; i < 600; ++i) picture.Set(random() % 288, random() % 136, kBlack);
  return dir.Write(name, EncodeBmp(picture, 1));
}

// Firmware progress reaches 99 at 33 and 100 from 34 on, and stays capped at 200. Binary progress
// counts pieces of up to 1024 bytes: 1025 bytes make two pieces, the second at 99. An empty file
// answers 0.
TEST(UploadProgress, FiguresAtTheirEdges) {
  EXPECT_EQ(FirmwareProgress(0), 0);
  EXPECT_EQ(FirmwareProgress(33), 99);
  EXPECT_EQ(FirmwareProgress(34), 100);
  EXPECT_EQ(FirmwareProgress(200), 100);
  EXPECT_EQ(WideCharsetProgress(99), 99);
  EXPECT_EQ(WideCharsetProgress(127), 100);
  EXPECT_EQ(BinaryProgress(0, 1024), 0);   // one piece
  EXPECT_EQ(BinaryProgress(1, 1025), 99);  // the second of two
  EXPECT_EQ(BinaryProgress(0, 0), 0);
  // The wide printout's layouts.
  const int expected[4][4] = {{17, 20, 20, 24}, {8, 32, 10, 24}, {5, 44, 6, 44}, {4, 32, 5, 24}};
  for (int scale = 1; scale <= 4; ++scale) {
    const WideLayout w24 = WidePrintoutLayout(scale, 24), w20 = WidePrintoutLayout(scale, 20);
    EXPECT_EQ((std::vector<int>{w24.perLine, w24.margin, w20.perLine, w20.margin}),
              std::vector<int>(expected[scale - 1], expected[scale - 1] + 4))
        << "scale " << scale;
  }
}

// Parameters are checked before any printer is reached: "nobody" names no printer, yet each run
// ends with result 0 and exactly the two refusal lines.
TEST(UploadWorkers, RefusedParametersNeedNoPrinter) {
  CharsetUploadParams bad_slot{3000, "x", 2, 0};
  WidePrintoutParams bad_set{5, 0, 1};
  FirmwareUploadParams no_path{3000, nullptr};
  struct Case {
    K72Tb2Worker worker;
    void *parameters;
  };
  const Case cases[] = {{FirmwareUploadWorker, nullptr},
                        {FirmwareUploadWorker, &no_path},
                        {CharsetUploadWorker, &bad_slot},
                        {PrintWideCharsetWorker, &bad_set},
                        {PrintCharsetWorker, nullptr}};
  for (const Case &c : cases) {
    const testing::WorkerRun run = RunWorker(c.worker, c.parameters, "nobody");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.output, "ERROR\nINVALID PARAMETERS IN THREAD\n");
  }
}

// Each test gets a fresh temporary folder and chain. Members are destroyed in reverse order, so
// the chain goes before the folder.
class UploadChainTest : public ::testing::Test {
 protected:
  UploadTempDir dir;
  UploadChain chain;
};

// 25 sectors are 102400 bytes, and each 4096-byte sector must match its slice of the image. The
// printer afterwards reports upload=idle.
TEST_F(UploadChainTest, FirmwareLandsInFlashExactlyAsTheStream) {
  Bytes image;
  const std::string file = FirmwareFile(dir, 25, image);
  FirmwareUploadParams params{3000, file.c_str()};
  const testing::WorkerRun run = RunWorker(FirmwareUploadWorker, &params);
  ASSERT_EQ(run.result, 1) << run.output;
  EXPECT_NE(run.output.find("[3/4] Firmware uploaded to printer: done\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("UPLOAD OF FIRMWARE TO PRINTER COMPLETED\n"), std::string::npos);
  for (int sector = 0; sector < 25; ++sector) {
    SCOPED_TRACE(sector);
    const Bytes expected(image.begin() + sector * 4096, image.begin() + (sector + 1) * 4096);
    ASSERT_EQ(chain.Sector(sector), expected);
  }
  EXPECT_NE(chain.printer().Control("status").find("upload=idle"), std::string::npos);
}

// Sector 25 holds the character set and must not read as erased 0xFF. The saved binary must equal
// a charset session's whole stream. After another picture overwrites sector 25, uploading the
// binary must restore the first bytes.
TEST_F(UploadChainTest, ASavedBinaryUploadsTheSameBytesAsTheDirectUpload) {
  const std::string first = CharsetPicture(dir, "first.bmp", 1);
  const std::string other = CharsetPicture(dir, "other.bmp", 2);
  CharsetUploadParams direct{3000, first.c_str(), 0, 0};
  ASSERT_EQ(RunWorker(CharsetUploadWorker, &direct).result, 1);
  const Bytes after_direct = chain.Sector(25);
  ASSERT_NE(after_direct, Bytes(4096, 0xFF));

  const std::string binary = dir.Path("first.K72BIN");
  const SaveResult saved = SaveUploadToBinary({UploadKind::kCharset, 3000, first, 0, 0}, binary);
  ASSERT_EQ(saved.status, SaveResult::Status::kSaved);
  K72UploadSession *session = K72Tb_UcStartCharsetUpload(3000, first.c_str(), 0, 0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(ReadFile(binary), Concat(Collect(session, K72Tb_UcGetCharsetData)));
  // The session is ended only after its data has been collected.
  K72Tb_UcEndCharsetUpload(session);

  CharsetUploadParams overwrite{3000, other.c_str(), 0, 0};
  ASSERT_EQ(RunWorker(CharsetUploadWorker, &overwrite).result, 1);
  ASSERT_NE(chain.Sector(25), after_direct);
  BinaryUploadParams send{binary.c_str()};
  const testing::WorkerRun run = RunWorker(BinaryUploadWorker, &send);
  ASSERT_EQ(run.result, 1) << run.output;
  EXPECT_EQ(chain.Sector(25), after_direct);
}

// Each unusable input ends with result 2, its phase marked failed, and then the start error. An
// LF-only firmware file is refused just like a missing one.
TEST_F(UploadChainTest, UnusableFilesEndWithTheStartError) {
  const std::string empty = dir.Write("empty.K72BIN", "");
  Bytes image;
  // FirmwareFile always writes main.K72FW, which is the path taken on the next line.
  FirmwareFile(dir, 1, image, "\n");
  const std::string lf_only = dir.Path("main.K72FW");
  const std::string text = dir.Write("text.bmp", "not a picture");
  FirmwareUploadParams missing{3000, "/nonexistent/main.K72FW"};
  FirmwareUploadParams lf{3000, lf_only.c_str()};
  BinaryUploadParams no_data{empty.c_str()};
  CharsetUploadParams not_bitmap{3000, text.c_str(), 1, 1};
  FirmwareUploadParams wide_not_bitmap{3000, text.c_str()};
  struct Case {
    K72Tb2Worker worker;
    void *parameters;
    const char *error;
  };
  const Case cases[] = {
      {FirmwareUploadWorker, &missing, "ERROR\nCOULD NOT START FIRMWARE UPLOAD\n"},
      {FirmwareUploadWorker, &lf, "ERROR\nCOULD NOT START FIRMWARE UPLOAD\n"},
      {BinaryUploadWorker, &no_data, "ERROR\nCOULD NOT START BINARY FILE UPLOAD\n"},
      {CharsetUploadWorker, &not_bitmap, "ERROR\nCOULD NOT START CHARACTER SET UPLOAD\n"},
      {WideCharsetUploadWorker, &wide_not_bitmap,
       "ERROR\nCOULD NOT START WIDE CHARACTER SET UPLOAD\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    const testing::WorkerRun run = RunWorker(c.worker, c.parameters);
    EXPECT_EQ(run.result, 2);
    EXPECT_NE(run.output.find(std::string(": failed\n") + c.error), std::string::npos)
        << run.output;
  }
  // Nothing was left open: the printer takes the next operation.
  EXPECT_EQ(RunWorker(PrintInfoWorker, nullptr).result, 1);
}

// Whether the worker running now has written marker to its standard error. RunWorker sends
// standard error to a file while the worker runs; at other times (a pipe, a terminal) nothing is
// read, so the call never blocks.
bool WorkerHasWritten(const std::string &marker) {
  // Reopening through /proc gives a new file offset at 0. Each call reads the whole file from the
  // start and leaves the worker's own write position alone.
  const int fd = ::open("/proc/self/fd/2", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info = {};
  std::string seen;
  // Only a regular file is read. A pipe or terminal is skipped, and O_NONBLOCK keeps the open
  // itself from waiting.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) seen.append(chunk, n);
  }
  ::close(fd);
  return seen.find(marker) != std::string::npos;
}

TEST_F(UploadChainTest, APrinterThatVanishesMidUploadEndsWithTheUploadError) {
  Bytes image;
  // 100 sectors make the upload phase last long enough for the polling thread to see its marker.
  const std::string file = FirmwareFile(dir, 100, image);
  std::atomic<bool> done{false};
  std::thread killer([&] {
    // Once the upload phase has begun, the printer goes.
    while (!done) {
      if (WorkerHasWritten("[3/4] Uploading firmware")) {
        chain.printer().Kill();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  FirmwareUploadParams params{3000, file.c_str()};
  const testing::WorkerRun run = RunWorker(FirmwareUploadWorker, &params);
  // done is set after the run so the thread stops even if the marker never showed, and it is
  // joined before anything is checked.
  done = true;
  killer.join();
  EXPECT_EQ(run.result, 2);
  EXPECT_NE(run.output.find("[3/4] Uploading firmware to printer ....: failed\n"
                            "ERROR\nCOULD NOT UPLOAD FIRMWARE TO PRINTER\n"),
            std::string::npos)
      << run.output;
}

TEST_F(UploadChainTest, CtrlCCancelsAfterTheRunningPhaseAndLeavesThePrinterFree) {
  Bytes image;
  const std::string file = FirmwareFile(dir, 100, image);
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    // Ctrl-C once the upload phase has begun: the upload runs to the end of its phase, then
    // stops. The run's standard error is a file while it runs; it shows when the phase begins.
    while (!done) {
      // The wait is for "[3/4] ", so the signal arrives during the upload phase. The expected
      // output shows that phase still ends with done before the cancel.
      if (WorkerHasWritten("[3/4] ")) {
        ::kill(::getpid(), SIGINT);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // A Ctrl-C that came late, after the run gave its own handling back, must not end the test.
  struct sigaction quiet = {}, old = {};
  // A lambda with no captures converts to the plain function pointer that sa_handler needs. It
  // ignores the signal.
  quiet.sa_handler = [](int) {};
  sigaction(SIGINT, &quiet, &old);
  FirmwareUploadParams params{3000, file.c_str()};
  const testing::WorkerRun run = RunWorker(FirmwareUploadWorker, &params);
  done = true;
  interrupter.join();
  // The old handling comes back only after the join, so no signal from the thread can arrive after
  // it.
  sigaction(SIGINT, &old, nullptr);
  EXPECT_EQ(run.result, 2);
  EXPECT_NE(run.output.find("[3/4] Firmware uploaded to printer: done\n"
                            "UPLOAD OF FIRMWARE TO PRINTER CANCELLED\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("[4/4]"), std::string::npos) << "no phase after the cancel";
  EXPECT_EQ(RunWorker(PrintInfoWorker, nullptr).result, 1) << "the connection was closed";
}

TEST_F(UploadChainTest, AStoppedMonitorCannotBeReached) {
  // Without the monitor, opening the printer fails and the reset ends with result 2.
  chain.StopMonitor();
  const testing::WorkerRun run = RunWorker(ResetWorker, nullptr);
  EXPECT_EQ(run.result, 2);
  EXPECT_NE(run.output.find("ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER\n"), std::string::npos)
      << run.output;
}

TEST_F(UploadChainTest, CharsetPrintoutLinesAndTheWideScaleWrittenBack) {
  CharsetPrintoutParams secondary{1};
  // JournalNext marks where this run's journal lines begin, so older lines are not searched.
  const unsigned from = chain.printer().JournalNext();
  ASSERT_EQ(RunWorker(PrintCharsetWorker, &secondary).result, 1);
  std::string all;
  for (const std::string &line : chain.printer().Journal(from)) all += line + "\n";
  // Each printout line shows the code in decimal and then hex, for example 10 as " 010  [0a]  ".
  EXPECT_NE(all.find("text=\" 010  [0a]  \""), std::string::npos);
  EXPECT_NE(all.find("text=\" 255  [ff]  \""), std::string::npos);
  EXPECT_NE(all.find("SECONDARY CHARSET"), std::string::npos);

  // Scale 7 is handed in, and the worker writes 4 back into this same struct.
  WidePrintoutParams wide{3, 0, 7};
  const testing::WorkerRun run = RunWorker(PrintWideCharsetWorker, &wide);
  EXPECT_EQ(run.result, 1) << run.output;
  EXPECT_EQ(wide.scale, 4);
}

}  // namespace
}  // namespace k72::uploadtool
