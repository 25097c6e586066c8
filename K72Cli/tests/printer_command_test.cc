// k72 printer add / list / remove and k72 jobs, run as a user runs them.
#include <gtest/gtest.h>

#include "K72Platform/spooler.h"
#include "run_k72.h"
#include "temp_machine.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// The driver that printer add registers when no --driver is given; the expected outputs below are
// built from it.
constexpr const char *kDriver = "VOLKENROD K-72 THERMAL PRINTER";

// Each test gets a fresh TempMachine, and the in-process spooler calls see what the k72 runs
// changed, as the port checks in the first test rely on.
class PrinterCommandTest : public ::testing::Test {
 protected:
  // The machine root serves as RunK72's scratch folder, where it writes k72.stdout and k72.stderr.
  RunResult K72(std::vector<std::string> args) { return RunK72(std::move(args), machine_.root()); }

  // Queues one job in the order open, start document, write, end document, close; a zero job id
  // from StartDocPrinter counts as failure.
  void Spool(const std::string &printer, const std::string &document, const std::string &data) {
    K72PrinterHandle *handle = kp::OpenPrinter(printer, kp::kPrinterAllAccess);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(kp::StartDocPrinter(handle, document, "RAW"), 0u);
    uint32_t written = 0;
    // The string's bytes are passed as a pointer and length; written receives the count the
    // spooler reports and is not checked.
    ASSERT_TRUE(kp::WritePrinter(
        handle, {reinterpret_cast<const uint8_t *>(data.data()), data.size()}, &written));
    ASSERT_TRUE(kp::EndDocPrinter(handle));
    kp::ClosePrinter(handle);
  }

  TempMachine machine_;
};

TEST_F(PrinterCommandTest, AddListAndRemovePrinters) {
  // The first add has no --driver, so the default driver is registered on the spot and the output
  // has two lines.
  RunResult add = K72(
      {"printer", "add", "K-72 Receipt", "--port", "K72-USB001", "--device", "tcp:127.0.0.1:9100"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out, std::string("registered driver '") + kDriver +
                         "'\nadded printer 'K-72 Receipt' on port K72-USB001 with driver '" +
                         kDriver + "'\n");
  // "Kitchen" sits on another maker's port with no --device, so k72 registers 'Generic' and warns
  // that the port has no device.
  RunResult second = K72({"printer", "add", "Kitchen", "--port", "COM1:", "--driver", "Generic"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("registered driver 'Generic'"), std::string::npos);
  EXPECT_NE(second.out.find("has no device yet"), std::string::npos);
  // A new port belongs to the driver's monitor; other makers' ports to the local-port monitor.
  kp::PortInfo port;
  ASSERT_TRUE(kp::MachineSpooler()->GetPort("K72-USB001", &port));
  EXPECT_EQ(port.monitor, kp::kPortMonitorName);
  ASSERT_TRUE(kp::MachineSpooler()->GetPort("COM1:", &port));
  EXPECT_EQ(port.monitor, kp::kLocalPortMonitorName);
  // "Bar" reuses K72-USB001 without --device and shows its device in the list below; the driver is
  // known, so nothing is registered.
  RunResult third = K72({"printer", "add", "Bar", "--port", "K72-USB001"});
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.out.find("registered"), std::string::npos) << "the driver is known now";
  EXPECT_EQ(third.out.find("no device"), std::string::npos) << "the port has its device";

  RunResult list = K72({"printer", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // A K-72 printer shows what it last reported: nothing yet, with no port monitor running.
  EXPECT_EQ(list.out,
            "NAME          PORT        DEVICE              DRIVER                          JOBS  "
            "STATE\n"
            "K-72 Receipt  K72-USB001  tcp:127.0.0.1:9100  VOLKENROD K-72 THERMAL PRINTER  0     "
            "no status (monitor stopped)\n"
            "Kitchen       COM1:       -                   Generic                         0     "
            "ready\n"
            "Bar           K72-USB001  tcp:127.0.0.1:9100  VOLKENROD K-72 THERMAL PRINTER  0     "
            "no status (monitor stopped)\n");

  // Two jobs are queued so that remove must report and delete exactly 2.
  Spool("K-72 Receipt", "a", "1");
  Spool("K-72 Receipt", "b", "2");
  // The lower-case name still matches, and the reply uses the stored spelling.
  RunResult removed = K72({"printer", "remove", "k-72 receipt"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "removed printer 'K-72 Receipt' and its 2 queued job(s)\n");
  // An empty spool folder shows that the queued jobs' files went with the printer.
  EXPECT_TRUE(fs::is_empty(machine_ / "spool"));
  list = K72({"printer", "list"});
  EXPECT_EQ(list.out.find("K-72 Receipt"), std::string::npos) << list.out;
  ASSERT_EQ(K72({"printer", "remove", "Kitchen"}).status, 0);
  ASSERT_EQ(K72({"printer", "remove", "Bar"}).status, 0);
  list = K72({"printer", "list"});
  // rfind at position 0 checks that the output starts with "no printers".
  EXPECT_EQ(list.out.rfind("no printers", 0), 0u) << list.out;
}

// Each refused command: exit status 1, one line on standard error naming the problem, nothing
// on standard output, nothing changed.
TEST_F(PrinterCommandTest, RefusedCommandsSayWhyAndChangeNothing) {
  // One printer must exist for the duplicate-name case to clash with.
  ASSERT_EQ(K72({"printer", "add", "K-72 Receipt", "--port", "K72-USB001"}).status, 0);
  // Registry snapshot taken before the refusals and compared once they have all run.
  const std::string before = K72({"registry", "dump"}).out;
  struct Case {
    std::vector<std::string> args;
    const char *says;
  };
  // "K-72 RECEIPT" clashes despite its case; the 300-character name and the slash make invalid
  // names, the slash also an invalid port, and the newline an invalid device.
  const Case cases[] = {
      {{"printer", "add", "K-72 RECEIPT", "--port", "COM2:"}, "already exists"},
      {{"printer", "add", std::string(300, 'P'), "--port", "COM2:"}, "invalid printer name"},
      {{"printer", "add", "Front/Back", "--port", "COM2:"}, "invalid printer name"},
      {{"printer", "add", "P", "--port", "a/b"}, "invalid port name"},
      {{"printer", "add", "P", "--port", "COM2:", "--device", "tcp:x\n:1"}, "invalid device"},
      {{"printer", "remove", "Nobody"}, "no printer named 'Nobody'"},
      {{"printer", "remove", std::string(300, 'P')}, "no printer named"},
      {{"jobs", "Nobody"}, "no printer named 'Nobody'"},
  };
  for (const Case &c : cases) {
    std::string shown;
    // Each argument is cut to 20 characters so that the 300-character names keep the trace
    // readable.
    for (const std::string &arg : c.args) shown += " " + arg.substr(0, 20);
    SCOPED_TRACE(shown);
    RunResult r = K72(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    // rfind at position 0 checks the "k72: " prefix.
    EXPECT_EQ(r.err.rfind("k72: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The driver and port of a refused add are not registered either.
  EXPECT_EQ(K72({"registry", "dump"}).out, before);

  // Wrong argument counts are only required to fail with some error text, not with status 1 or a
  // single line.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"printer", "add", "P"},
                                               {"printer"},
                                               {"jobs"},
                                               {"machine", "init", "a", "b"},
                                               {"printer", "list", "extra"}}) {
    RunResult r = K72(args);
    EXPECT_NE(r.status, 0) << args[0];
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(PrinterCommandTest, JobsListsTheQueueOldestFirst) {
  ASSERT_EQ(K72({"printer", "add", "K-72 Receipt", "--port", "K72-USB001"}).status, 0);
  RunResult empty = K72({"jobs", "K-72 Receipt"});
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ(empty.out, "no jobs for printer 'K-72 Receipt'\n");

  // The 1024-byte job goes first, then one whose name holds an ESC byte.
  Spool("K-72 Receipt", "K72-SDK-DOCUMENT [01]", std::string(1024, 'x'));
  Spool("K-72 Receipt", "evil\x1b[2Jname", "abc");
  RunResult r = K72({"jobs", "K-72 Receipt"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  // The text is split at each newline; a final piece without one is dropped, so a count of 3 also
  // needs every line to end in '\n'.
  for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(r.out.substr(start, end - start));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0].rfind("ID  STATUS  BYTES  SUBMITTED", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("queued  1024 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("K72-SDK-DOCUMENT [01]"), std::string::npos);
  // The ESC byte is shown as '?' and the rest of the name is kept.
  EXPECT_NE(lines[2].find("evil?[2Jname"), std::string::npos) << "no escape reaches the terminal";
  // std::stoul reads the leading job ID of each row; the job spooled first is listed first and has
  // the lower ID.
  EXPECT_LT(std::stoul(lines[1]), std::stoul(lines[2]));
}

}  // namespace
