// Setting up a CUPS machine from the command line as an administrator would: k72 machine init
// with --spooler cups, k72 printer add, and what lpstat and k72 printer list then show.
#include <gtest/gtest.h>

#include <string>

#include "cups_machine.h"
#include "run_k72.h"

namespace k72::cups::testing {
namespace {

TEST(CupsCommandLine, MachineInitAndPrinterAddMakeACupsQueue) {
  K72_REQUIRE_CUPS();
  TempMachine machine;
  RunResult init = RunK72(
      {"machine", "init", "--spooler", "cups", "--server", PrivateCups::server()}, machine.root());
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("prints through"), std::string::npos) << init.out;
  EXPECT_EQ(init.out.find("does not answer"), std::string::npos) << init.out;

  RunResult add = RunK72(
      {"printer", "add", "K72-Cli-Till", "--port", "K72PORT1", "--device", "tcp:127.0.0.1:9100"},
      machine.root());
  ASSERT_EQ(add.status, 0) << add.err;
  const std::string uri = RunCommand("lpstat -v K72-Cli-Till");
  EXPECT_NE(uri.find("k72:/K72PORT1?machine="), std::string::npos) << uri;
  RunResult list = RunK72({"printer", "list"}, machine.root());
  EXPECT_NE(list.out.find("K72-Cli-Till"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("tcp:127.0.0.1:9100"), std::string::npos) << list.out;

  // A name CUPS cannot take is refused with a reason; removing the printer deletes the queue.
  RunResult blank = RunK72({"printer", "add", "K72 Cli", "--port", "K72PORT1"}, machine.root());
  EXPECT_NE(blank.status, 0);
  EXPECT_NE(blank.err.find("blanks"), std::string::npos) << blank.err;
  RunResult removed = RunK72({"printer", "remove", "K72-Cli-Till"}, machine.root());
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_NE(RunCommand("lpstat -v K72-Cli-Till").find("Invalid destination name"),
            std::string::npos);
}

TEST(CupsCommandLine, AnUnreachableSchedulerIsNamedAtInit) {
  TempMachine machine;
  const std::string gone = (machine.root() / "gone.sock").string();
  RunResult init =
      RunK72({"machine", "init", "--spooler", "cups", "--server", gone}, machine.root());
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("does not answer"), std::string::npos) << init.out;
  RunResult list = RunK72({"printer", "list"}, machine.root());
  EXPECT_NE(list.status, 0);
  EXPECT_NE(list.err.find("CUPS scheduler does not answer"), std::string::npos) << list.err;
}

}  // namespace
}  // namespace k72::cups::testing
