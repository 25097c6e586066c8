/*
 * Checks the INI-file profile: missing entries give their defaults; strings, integers and binary
 * blocks read back what was written; and a bare program name places the file under the config
 * folder.
 */
#include "K72ToolWindow/app_profile.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace tw = k72::toolwindow;

TEST(ApplicationProfile, ValuesRoundTripAndMissingOnesGiveDefaults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const tw::ApplicationProfile profile =
      tw::ApplicationProfile::AtFile(dir.filePath("Tool.ini").toStdString());

  // Until a value is written, each read gives its default, and a missing binary block reads as
  // empty.
  EXPECT_EQ(profile.ReadString("Printer", "Selected", "none"), "none");
  EXPECT_EQ(profile.ReadInt("Dlg", "IntervalMs", 2000), 2000);
  EXPECT_FALSE(profile.ReadBinary("Data", "Block-00"));

  ASSERT_TRUE(profile.WriteString("Printer", "Selected", "K-72 #1"));
  ASSERT_TRUE(profile.WriteInt("Dlg", "IntervalMs", -15));
  const std::vector<uint8_t> block{0x00, 0xAB, 0xFF};
  ASSERT_TRUE(profile.WriteBinary("Data", "Block-00", block));

  // Section and key names are matched regardless of case.
  EXPECT_EQ(profile.ReadString("printer", "SELECTED"), "K-72 #1");
  EXPECT_EQ(profile.ReadInt("Dlg", "IntervalMs", 2000), -15);
  EXPECT_EQ(profile.ReadBinary("Data", "Block-00"), block);
  // A value containing a line break is refused, since it could not stay on one INI line.
  EXPECT_FALSE(profile.WriteString("Printer", "Bad", "line\nbreak"));
}

TEST(ApplicationProfile, ProgramNameGivesTheProfileUnderTheConfigFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // XDG_CONFIG_HOME is pointed at the temporary folder so the profile lands there; it is restored
  // or removed afterwards.
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  const tw::ApplicationProfile profile("K72SampleTool");
  EXPECT_EQ(profile.path(),
            std::filesystem::path(dir.path().toStdString()) / "VOLKENROD" / "K72SampleTool.ini");
  EXPECT_TRUE(profile.WriteInt("S", "K", 1));
  if (old.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", old);
}
