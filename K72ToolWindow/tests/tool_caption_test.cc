/*
 * Checks how CaptionSuffix and ToolCaption build a window title from optional VersionTexts, how a
 * long caption is cut, and how ReadVersionTexts reads those texts from a file's version note.
 */
#include "K72ToolWindow/tool_caption.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "K72Platform/file_version.h"
#include "K72ToolWindow/tool_version.h"

namespace tw = k72::toolwindow;

TEST(ToolCaption, SuffixFollowsTheVersionTexts) {
  struct Case {
    const char *name;
    std::optional<tw::VersionTexts> version;
    const char *suffix;
  };
  // Each case shows one rule. No version gives the placeholder, and a beta adds its letter and
  // BETA. An empty release text drops the release number but keeps the dash.
  const Case cases[] = {
      {"no version", std::nullopt, " - V?.??"},
      {"release", tw::VersionTexts{"1", "1.08", false, "0"}, " - R1-V1.08 - 2007JAN31"},
      {"beta", tw::VersionTexts{"1", "1.08", true, "b"}, " - R1-V1.08b BETA - 2007JAN31"},
      {"no release text", tw::VersionTexts{"", "2.10", false, "0"}, " - -V2.10 - 2007JAN31"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tw::CaptionSuffix(c.version), c.suffix);
    EXPECT_EQ(tw::ToolCaption("VOLKENROD - K-72 SPEED TEST TOOL", c.version),
              std::string("VOLKENROD - K-72 SPEED TEST TOOL") + c.suffix);
  }
}

TEST(ToolCaption, LongCaptionIsCutBeforeTheSuffix) {
  // The 600 characters are cut to 500 before the 8-character placeholder suffix is added, so the
  // title is 508 characters long.
  const std::string caption(600, 'x');
  const std::string title = tw::ToolCaption(caption, std::nullopt);
  EXPECT_EQ(title, std::string(500, 'x') + " - V?.??");
}

TEST(ToolCaption, VersionTextsComeFromTheFilesVersionNote) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string beta = dir.filePath("beta.exe").toStdString();
  // The note "1, 1, 8, 2" is expected to come out as release 1, version 1.08 and a beta with the
  // letter b.
  ASSERT_TRUE(k72::platform::WriteVersionedFile(beta, "1, 1, 8, 2"));
  EXPECT_EQ(tw::ToolCaption("VOLKENROD - K-72 CUTTER DEMO TOOL", tw::ReadVersionTexts(beta)),
            "VOLKENROD - K-72 CUTTER DEMO TOOL - R1-V1.08b BETA - 2007JAN31");
  // A file that does not exist gives no texts.
  EXPECT_FALSE(tw::ReadVersionTexts(dir.filePath("missing.exe").toStdString()));
  // The test program carries the suite's version note.
  const std::optional<tw::VersionTexts> own = tw::ReadProgramVersionTexts();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->version, "1.08");
}
