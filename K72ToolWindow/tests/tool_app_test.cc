/*
 * Tests the shared tool start in two ways. ParseToolOptions is called directly through Parse,
 * which puts a program name in front of the arguments as argv[0]. The whole sample program is run
 * as a child process through RunSample, which collects its exit status and both output streams.
 * MachineHoldingProgram is checked against a machine that InitMachine builds in a temporary
 * folder.
 */
#include "K72ToolWindow/tool_app.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "K72Platform/machine.h"

namespace tw = k72::toolwindow;

namespace {

// The argv entries point into the strings of args, so args has to outlive the call; taking it by
// value keeps them alive until ParseToolOptions returns.
tw::ToolOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tool");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  return tw::ParseToolOptions(int(argv.size()), argv.data());
}

struct ProcessRun {
  int exit_code;
  QByteArray out;
  QByteArray err;
};

ProcessRun RunSample(const QStringList &args) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With both display variables gone, the child has no on-screen display to fall back on.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");  // the program chooses offscreen itself
  process.setProcessEnvironment(env);
  process.start(K72_TOOLWINDOW_SAMPLE, args);
  // A child that is still running after 30 seconds fails the test, but its exit code and output
  // are read all the same.
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

TEST(ToolOptions, SharedOptionsAreTakenOutAndTheRestIsTheToolsCommandLine) {
  // Arguments that are not shared options are joined with single spaces into command_line. Without
  // a screenshot option, screenshot is false and screenshot_file stays empty.
  const tw::ToolOptions plain = Parse({"/allx", "more"});
  EXPECT_EQ(plain.arguments.command_line, "/allx more");
  EXPECT_FALSE(plain.arguments.screenshot);
  EXPECT_TRUE(plain.screenshot_file.empty());

  // The shared options can sit before and after the tool's own arguments. Only "/all" is left for
  // the tool, and --screenshot also sets arguments.screenshot.
  const tw::ToolOptions both =
      Parse({"--screenshot", "a.png", "/all", "--describe", "--settle", "50"});
  EXPECT_EQ(both.screenshot_file, "a.png");
  EXPECT_TRUE(both.describe);
  EXPECT_EQ(both.settle_ms, 50);
  EXPECT_EQ(both.arguments.args, std::vector<std::string>{"/all"});
  EXPECT_TRUE(both.arguments.screenshot);
  EXPECT_TRUE(both.error.empty());

  // A missing value, a value that is not a number and a negative settle time each have to set
  // error.
  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--screenshot"}, {"--settle", "x"}, {"--settle", "-1"}}) {
    SCOPED_TRACE(bad[0] + " " + (bad.size() > 1 ? bad[1] : ""));
    EXPECT_FALSE(Parse(bad).error.empty());
  }
}

TEST(ToolApplication, DescribePrintsTheWindowAsJsonWithoutADisplay) {
  const ProcessRun run = RunSample({"--describe", "--settle", "0"});
  ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
  QJsonParseError error{};
  const QJsonObject window = QJsonDocument::fromJson(run.out, &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
  EXPECT_EQ(window["objectName"].toString(), "IDD_SAMPLE");
  EXPECT_EQ(window["controls"].toArray().size(), 10);
}

TEST(ToolApplication, ScreenshotWritesAPngAndReportsAFileItCannotWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("sample.png");
  ProcessRun run = RunSample({"--screenshot", file, "--settle", "0"});
  ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_FALSE(QImage(file, "PNG").isNull());

  // A file in a folder that does not exist gives exit status 1 and the message on stderr.
  run = RunSample({"--screenshot", dir.filePath("no/such/folder.png"), "--settle", "0"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.contains("cannot write the screenshot"));

  // A command-line error gives 2. "refuse" makes the sample's factory set 3, and that status comes
  // back even with --describe.
  EXPECT_EQ(RunSample({"--screenshot"}).exit_code, 2);
  EXPECT_EQ(RunSample({"refuse", "--describe"}).exit_code, 3);
}

TEST(ToolApplication, AProgramInsideAMachineBelongsToThatMachine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::filesystem::path root = dir.filePath("machine").toStdString();
  ASSERT_TRUE(k72::platform::InitMachine(root));
  const std::filesystem::path tool = root / "Program Files/VOLKENROD/K-72/TOOLS/K72Tool.exe";
  // A program below the machine root maps to that root; a path outside any machine and an empty
  // path both give an empty string.
  EXPECT_EQ(tw::MachineHoldingProgram(tool.string()), root.string());
  EXPECT_EQ(tw::MachineHoldingProgram(dir.filePath("elsewhere/K72Tool").toStdString()), "");
  EXPECT_EQ(tw::MachineHoldingProgram(""), "");
}
