// k72 status, job(s), printer list, properties, --json, --version and the exit statuses, on a
// temporary machine with the real virtual printer and port monitor.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "run_k72.h"
#include "temp_machine.h"

namespace {

// The one printer name every fixture test adds and queries; it holds a space, so each command gets
// it as a single argument element.
constexpr char kPrinter[] = "K-72 Receipt";

// Whether jq accepts text as JSON.
bool IsJson(const std::string &text) {
  // Writes text to jq's standard input and throws away jq's output, so only jq's exit code counts;
  // -e also makes jq fail when the last value is false or null. If popen fails, the result is
  // false.
  FILE *jq = ::popen("jq -e . >/dev/null 2>&1", "w");
  if (jq == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), jq);
  // pclose gives the shell's wait status. Only a normal exit with 0 counts as JSON, so a signal,
  // or a shell that cannot find jq (exit 127), reads as not JSON.
  const int status = ::pclose(jq);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program and returns its first output line.
std::string FirstLine(const std::string &command) {
  // Reads at most 255 characters and keeps the trailing newline, which is why the version checks
  // compare against strings ending in "\n".
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[256] = "";
  // This reset makes a program that prints nothing, or that fails to read, yield an empty string.
  if (std::fgets(line, sizeof line, pipe) == nullptr) line[0] = '\0';
  ::pclose(pipe);
  return line;
}

// Each test gets its own TempMachine, and every k72 run through K72() works on that machine's
// root, so tests share no printers, queues or settings.
class StatusCommandsTest : public ::testing::Test {
 protected:
  // Stops both servers even when a test never started them or failed halfway. The exit statuses
  // are ignored, so stopping something that is not running does not fail the test.
  void TearDown() override {
    K72({"monitor", "stop"});
    K72({"virtual-printer", "stop"});
  }
  RunResult K72(std::vector<std::string> args) { return RunK72(std::move(args), machine_.root()); }

  // The virtual printer, a printer on it and the monitor serving it, the printer read once.
  void StartChain() {
    // The order matters: the virtual printer must run before its address can be asked for, and the
    // printer is added with that address as its device before the monitor starts. An ASSERT
    // failing here returns only from StartChain, not from the calling test.
    ASSERT_EQ(K72({"virtual-printer", "start"}).status, 0);
    RunResult r = K72({"virtual-printer", "address"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The address reply ends with a newline, which is dropped here. An empty reply gives substr a
    // length of size_t max, which it clamps, so the device is then empty.
    const std::string device = r.out.substr(0, r.out.size() - 1);
    ASSERT_EQ(K72({"printer", "add", kPrinter, "--port", "K72PORT1", "--device", device}).status,
              0);
    ASSERT_EQ(K72({"monitor", "start"}).status, 0);
    // Waits, for up to 10 s, until status succeeds, that is until the monitor has read the printer
    // at least once.
    ASSERT_TRUE(Until([&] { return K72({"status", kPrinter}).status == 0; }));
  }

  // A control command to the virtual printer; its reply line.
  std::string Control(const std::string &command) {
    // Connects to the virtual printer's control socket under the machine root and sends one
    // newline-ended command. It returns the reply without its newline, or an empty string if
    // connect or write fails.
    const std::string path = (machine_.root() / "virtual-printer" / "control.sock").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf truncates a path longer than sun_path and always NUL-terminates it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
      const std::string line = command + "\n";
      if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        // Reading one byte at a time stops exactly at the newline, so only the reply line is
        // taken; it also stops at end of stream or on a read error.
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') reply += c;
      }
    }
    ::close(fd);
    return reply;
  }

  // Asks condition every 20 ms for up to 10 s.
  static bool Until(const std::function<bool()> &condition) {
    // 500 tries 20 ms apart is the 10 s bound, plus whatever time the condition itself takes.
    for (int i = 0; i < 500; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Writes text byte for byte under the machine root, replacing any file of that name, and returns
  // the path to pass to k72.
  std::string WriteFile(const std::string &name, const std::string &text) {
    const std::filesystem::path path = machine_.root() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  TempMachine machine_;
};

// Needs no machine: each of the three programs must print its name, a space, the suite version and
// a newline as its first line.
TEST(VersionTest, EveryProgramPrintsTheSuitesVersion) {
  const std::string version = K72_SUITE_VERSION;
  EXPECT_EQ(FirstLine(std::string(K72_CLI_PATH) + " --version"), "k72 " + version + "\n");
  EXPECT_EQ(FirstLine(std::string(K72_PM_PATH) + " --version"), "K72PM " + version + "\n");
  EXPECT_EQ(FirstLine(std::string(K72_VP_PATH) + " --version"),
            "K72VirtualPrinter " + version + "\n");
}

// Only a printer is added here and no monitor is started, so the later status and print checks run
// without a monitor.
TEST_F(StatusCommandsTest, UsageFaultsExitTwoWithOneLineAndStoreNothing) {
  ASSERT_EQ(
      K72({"printer", "add", kPrinter, "--port", "K72PORT1", "--device", "tcp:127.0.0.1:9"}).status,
      0);
  // Snapshot taken before the rejected commands. The speed=97 speed=300 case shows that a valid
  // pair before an invalid one is not applied either.
  const std::string before = K72({"properties", "get", kPrinter}).out;
  const struct {
    std::vector<std::string> args;
    const char *message;
  } kCases[] = {
      {{"prnter", "list"}, "unknown command 'prnter'"},
      {{"printer", "lst"}, "unknown command 'lst' (see 'k72 printer --help')"},
      {{"status"}, "PRINTER is required"},
      {{"job", kPrinter, "31"}, "a job number runs from 0 to 30"},
      {{"printer", "add", "Other", "--port", "P2", "--device", "usb:1"}, "tcp:HOST:PORT"},
      {{"properties", "set", kPrinter, "cutter=sideways"}, "cutter takes none, partial or full"},
      {{"properties", "set", kPrinter, "speed=97", "speed=300"}, "speed takes 0 to 255, not '300'"},
      {{"properties", "set", kPrinter, "speed=9x"}, "speed takes 0 to 255"},
      {{"properties", "set", kPrinter, "colour=red"}, "unknown setting 'colour' (known: cutter"},
      {{"properties", "set", kPrinter, "=1"}, "expected KEY=VALUE"},
      {{"properties", "set", kPrinter, "cutter"}, "expected cutter=VALUE"},
      {{"properties", "set", kPrinter, "start-escape-first=[1B 4"}, "not a command text"},
  };
  for (const auto &c : kCases) {
    // The last argument is different in every case, so it tells failing cases apart.
    SCOPED_TRACE(c.args.back());
    const RunResult r = K72(c.args);
    // Every usage fault must exit with 2, give a one-line error and contain the expected message.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // None of the rejected property commands may have changed the stored settings.
  EXPECT_EQ(K72({"properties", "get", kPrinter}).out, before);
  // Not usage faults: a printer that is not there fails (1); no monitor means no status (4).
  RunResult r = K72({"properties", "show", "Vanished"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  r = K72({"status", kPrinter});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.out.find("the port monitor is stopped"), std::string::npos) << r.out;
  // A print is queued all the same, and says that it waits for the monitor.
  r = K72({"print", kPrinter, WriteFile("ticket.txt", "waits\n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the port monitor is stopped: the job waits in the queue"),
            std::string::npos)
      << r.err;
}

TEST_F(StatusCommandsTest, CoverOpenIsShownAndTheJobItCutShortFailed) {
  StartChain();
  // At 20 mm/s the job's lines take over a second to print: the cover opens meanwhile.
  EXPECT_EQ(Control("set speed 20"), "ok speed=20");
  const std::string file = WriteFile("ticket.txt", "a\nb\nc\nd\ne\nf\ng\nh\n");
  RunResult r = K72({"print", kPrinter, file});
  ASSERT_EQ(r.status, 0) << r.err;
  // 7 is the length of "as job "; the two characters after it are taken as the job number.
  const size_t at = r.out.find("as job ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string job = r.out.substr(at + 7, 2);
  // Waits until the job shows some output as printed, so the cover opens partway through the job
  // and not before it starts.
  ASSERT_TRUE(Until([&] {
    return K72({"job", kPrinter, job}).out.find("printed") != std::string::npos;
  }));
  EXPECT_EQ(Control("set cover open"), "ok cover=open");

  // Exit status 3 marks a failed job; the loop waits until the monitor has noticed the open cover.
  ASSERT_TRUE(Until([&] { return K72({"job", kPrinter, job}).status == 3; }));
  r = K72({"job", kPrinter, job});
  EXPECT_NE(r.out.find("failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("not confirmed"), std::string::npos) << r.out;

  r = K72({"status", kPrinter});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("state        not ready: cover open"), std::string::npos) << r.out;
  // The job line's wide spacing is part of the expected layout.
  EXPECT_NE(r.out.find("job " + job + "       failed"), std::string::npos) << r.out;
  // The output is captured to a file and not a terminal, so no escape character may appear.
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << "no escapes when not on a terminal";

  r = K72({"jobs", kPrinter});
  EXPECT_NE(r.out.find(job + "   failed"), std::string::npos) << r.out;
  r = K72({"printer", "list"});
  EXPECT_NE(r.out.find("not ready: cover open"), std::string::npos) << r.out;

  // Scripts get the same facts as JSON from every listing and status command.
  const std::vector<std::vector<std::string>> kJsonCommands = {
      {"status", kPrinter, "--json"}, {"job", kPrinter, job, "--json"},
      {"jobs", kPrinter, "--json"},   {"printer", "list", "--json"},
      {"printers", "--json"},         {"monitor", "status", "--json"},
      {"queue", kPrinter, "--json"},  {"properties", "show", kPrinter, "--json"}};
  // Each command's standard output must be accepted by jq; the first argument names the failing
  // command.
  for (const auto &args : kJsonCommands) {
    SCOPED_TRACE(args[0]);
    r = K72(args);
    EXPECT_TRUE(IsJson(r.out)) << r.out;
  }
  // The status command's JSON must carry the same facts as its text form: not ready, the cover
  // fault and the failed job.
  r = K72({"status", kPrinter, "--json"});
  EXPECT_NE(r.out.find("\"ready\":false"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"faults\":[\"cover open\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"state\":\"failed\""), std::string::npos) << r.out;
}

TEST_F(StatusCommandsTest, ChangedSettingsRoundTripAndReachThePrintedDocument) {
  StartChain();
  // Two settings in one command; the output reports each new value with its old one.
  RunResult r = K72({"properties", "set", kPrinter, "cutter=full", "end-feed-distance=3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cutter=full (was none)"), std::string::npos) << r.out;
  r = K72({"properties", "show", kPrinter});
  // rfind with position 0 checks that the listing starts with cutter=full.
  EXPECT_EQ(r.out.rfind("cutter=full\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nend-feed-distance=3\n"), std::string::npos) << r.out;

  // The saved text restores on another printer through standard input as well.
  const std::string saved = K72({"properties", "get", kPrinter}).out;
  ASSERT_EQ(K72({"printer", "add", "Copy", "--port", "K72PORT1"}).status, 0);
  // Here the saved text reaches the second printer as a file path argument.
  ASSERT_EQ(K72({"properties", "set", "Copy", WriteFile("saved.txt", saved)}).status, 0);
  // The round trip must be exact: the copy's get output equals the original's byte for byte.
  EXPECT_EQ(K72({"properties", "get", "Copy"}).out, saved);

  // A document printed now opens with a full cut and closes with a feed of 3 x 8 = 24 units.
  ASSERT_EQ(K72({"print", kPrinter, WriteFile("ticket.txt", "settings\n")}).status, 0);
  // The journal is the virtual printer's log of what it received.
  const std::filesystem::path journal = machine_.root() / "virtual-printer" / "journal.log";
  std::string text;
  // Re-reads the whole journal on each try until both the printed text and the end feed appear;
  // the last read is shown if the wait times out.
  ASSERT_TRUE(Until([&] {
    std::ifstream in(journal);
    text.assign(std::istreambuf_iterator<char>(in), {});
    return text.find("text=\"settings\"") != std::string::npos &&
           text.find("hex=1B4A18") != std::string::npos;
  })) << text;
  // The cutter command must be in the same journal as the document.
  EXPECT_NE(text.find("CutterCommand len=8 hex=1BCD04E800000000"), std::string::npos) << text;
}

}  // namespace
