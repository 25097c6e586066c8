/*
 * Checks registry key removal against the machine registry returned by kp::Registry::ForMachine:
 * DeleteKeyTree on single trees, the fixed list from DriverKeyPaths run through MakeRegistryTask,
 * and a RegistryTask given its own paths. The fixture creates keys under HKLM and checks whether
 * they exist, and every test compares the exact log built from Removed. Together the tests fix the
 * removal order (children in name order, each subtree before its parent, with only the top key
 * logged by its full path), the "not found" result, and how one failed key affects its parents and
 * the paths after it.
 */
#include "engine/registry_task.h"

#include <gtest/gtest.h>

#include "engine/uninstall_targets.h"
#include "engine_test_support.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;

// machine_ is a member, so it is constructed before SetUp runs; ForMachine is therefore called
// while the test machine exists, and a null registry stops the test at once.
class RegistryTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ = kp::Registry::ForMachine();
    ASSERT_TRUE(reg_);
  }
  // Creates the key together with any missing parents and stores a DWORD value "v" of 1 in it; a
  // failing path is named in the assertion message.
  void Create(const std::string &path) {
    kp::RegistryKey key;
    ASSERT_EQ(reg_->CreateKey(kp::kHkeyLocalMachine, path, &key), 0u) << path;
    ASSERT_EQ(reg_->SetValue(key, "v", kp::RegistryValue::Dword(1)), 0u);
  }
  bool Exists(const std::string &path) {
    kp::RegistryKey key;
    return reg_->OpenKey(kp::kHkeyLocalMachine, path, &key) == 0;
  }
  // The log expected for one removed key, under the name exactly as the log shows it: a leaf name
  // for subkeys, the full path for a top key.
  static std::string Removed(const std::string &name) {
    return "Key HKLM\\" + name + ":\r\nRemoving Key\t\tdone.\r\n";
  }

  TempMachine machine_;
  std::shared_ptr<kp::Registry> reg_;
};

TEST_F(RegistryTaskTest, NestedKeysGoDeepestFirstUnderTheirOwnNames) {
  const std::string top = "Software\\Test\\Top";
  Create(top + "\\A\\Deeper\\Deepest");
  Create(top + "\\A\\B");
  Create(top + "\\LongerName");
  Create(top + "\\Z\\Y");
  Create("Software\\Test\\Sibling");

  std::string log;
  const uint32_t code =
      DeleteKeyTree(*reg_, kp::kHkeyLocalMachine, top, [&](std::string_view text) { log += text; });
  EXPECT_EQ(code, 0u);
  // Children come in name order, not creation order: B goes before Deeper although Deeper was
  // created first, each subtree is finished before its parent, and the top key alone is logged
  // with its full path.
  EXPECT_EQ(log, Removed("B") + Removed("Deepest") + Removed("Deeper") + Removed("A") +
                     Removed("LongerName") + Removed("Y") + Removed("Z") + Removed(top));
  EXPECT_FALSE(Exists(top));
  EXPECT_TRUE(Exists("Software\\Test\\Sibling"));
}

TEST_F(RegistryTaskTest, AMissingKeyIsLoggedAsNotFound) {
  std::string log;
  const uint32_t code = DeleteKeyTree(*reg_, kp::kHkeyLocalMachine, "Software\\Nothing\\Here",
                                      [&](std::string_view text) { log += text; });
  // A missing top key returns kErrorFileNotFound, yet the log calls it "done. (not found)".
  EXPECT_EQ(code, kp::kErrorFileNotFound);
  EXPECT_EQ(log, "Key HKLM\\Software\\Nothing\\Here:\r\nRemoving Key\t\tdone. (not found)\r\n");
}

TEST_F(RegistryTaskTest, TheDriverKeysAreRemovedAndTheRestStays) {
  const std::vector<std::string> &paths = DriverKeyPaths();
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[0],
            "System\\CurrentControlSet\\Control\\Print\\Printers\\"
            "VOLKENROD K-72 THERMAL PRINTER");
  EXPECT_EQ(paths[1],
            "System\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT "
            "x86\\Drivers\\Version-3\\VOLKENROD K-72 THERMAL PRINTER");
  EXPECT_EQ(paths[2],
            "System\\CurrentControlSet\\Control\\Print\\Monitors\\"
            "K-72 Print Job Language Monitor");
  EXPECT_EQ(paths[3],
            "Software\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Printers\\"
            "VOLKENROD K-72 THERMAL PRINTER");
  // Both calls return the same object, so the list is built once and its reference stays valid.
  EXPECT_EQ(&DriverKeyPaths(), &paths);  // built once

  Create(paths[1]);
  Create(paths[2] + "\\Ports\\K72-USB001");
  Create(paths[3]);
  Create("System\\CurrentControlSet\\Control\\Print\\Monitors\\Other Monitor");

  std::unique_ptr<RegistryTask> task = MakeRegistryTask();
  RecordingOwner owner;
  RunTask(*task, owner);
  // paths[0] was never created and is logged as not found, yet the task goes on; the port key goes
  // before Ports, and Ports before the monitor key.
  EXPECT_EQ(owner.Log(), "Key HKLM\\" + paths[0] + ":\r\nRemoving Key\t\tdone. (not found)\r\n" +
                             Removed(paths[1]) + Removed("K72-USB001") + Removed("Ports") +
                             Removed(paths[2]) + Removed(paths[3]));
  EXPECT_EQ(owner.statuses, (std::vector<std::string>{"Removing registry entries ...",
                                                      "Registry entries removed."}));
  for (const std::string &path : paths) EXPECT_FALSE(Exists(path)) << path;
  // Only the K-72 monitor's tree goes: the other monitor and their shared Monitors parent stay.
  EXPECT_TRUE(Exists("System\\CurrentControlSet\\Control\\Print\\Monitors\\Other Monitor"));
  EXPECT_TRUE(Exists("System\\CurrentControlSet\\Control\\Print\\Monitors"));
}

TEST_F(RegistryTaskTest, AKeyThatCannotGoKeepsItsParentsAndTheNextPathStillGoes) {
  RegistryTask task(RegistryTask::kRemoveKeyTrees);
  task.AddKeyPath("Software\\First");
  task.AddKeyPath("Software\\Second");
  Create("Software\\First\\Held\\Inner");
  Create("Software\\First\\Later");
  Create("Software\\Second\\Child");

  // Another program adds a subkey just before "Held" is deleted.
  RecordingOwner owner;
  owner.on_log = [&](const std::string &line) {
    // The hook adds a subkey just as "Held" is about to be deleted, so that delete fails with an
    // error number; Inner was already gone, Later is never tried, First stays, and the next path,
    // Software\Second, is still removed in full.
    if (line == "Key HKLM\\Held:\r\nRemoving Key\t\t") Create("Software\\First\\Held\\Newcomer");
  };
  RunTask(task, owner);
  EXPECT_EQ(owner.Log(), Removed("Inner") +
                             "Key HKLM\\Held:\r\nRemoving Key\t\tfailed (Error 5)\r\n" +
                             Removed("Child") + Removed("Software\\Second"));
  EXPECT_TRUE(Exists("Software\\First\\Held\\Newcomer"));
  EXPECT_TRUE(Exists("Software\\First\\Later"));
  EXPECT_FALSE(Exists("Software\\Second"));
}

TEST_F(RegistryTaskTest, OtherKindsDoNothing) {
  // Any kind other than kRemoveKeyTrees is ignored: nothing is logged, no status is sent, and the
  // key stays.
  RegistryTask task(7);
  task.AddKeyPath("Software\\Keep");
  Create("Software\\Keep");
  RecordingOwner owner;
  RunTask(task, owner);
  EXPECT_TRUE(owner.lines.empty());
  EXPECT_TRUE(owner.statuses.empty());
  EXPECT_TRUE(Exists("Software\\Keep"));
}

}  // namespace
}  // namespace k72::uninstaller
