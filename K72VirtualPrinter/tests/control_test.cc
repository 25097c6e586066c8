/*
 * Runs Control's text commands against a fresh MemoryPrinter and its journal. Each reply is
 * checked together with the printer's hex answer to the status request 1D 61 16. A fresh printer
 * for each case keeps one condition from leaking into the next. Accepted commands must change the
 * status and leave a "!control" journal line; refused ones must change nothing.
 */
#include "control.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace k72::vprinter {
namespace {

using testing::MemoryPrinter;
using testing::ToHex;

TEST(ControlTest, SettingConditionsChangesTheStatusAnswer) {
  struct Case {
    const char *command;
    const char *reply;
    const char *status;
  };
  // Extra spaces around and between words are accepted, and temperature takes negative values. 85
  // is accepted here while 86 is refused below.
  const Case cases[] = {
      {"set paper-out on", "ok paper-out=on\n", "C0001900"},
      {"set paper-low on", "ok paper-low=on\n", "A0001900"},
      {"set jam on", "ok jam=on\n", "90001900"},
      {"set incomplete on", "ok incomplete=on\n", "88001900"},
      {"set temperature-alert on", "ok temperature-alert=on\n", "84001900"},
      {"set presenting on", "ok presenting=on\n", "82001900"},
      {"set fatal on", "ok fatal=on\n", "81001900"},
      {"set power off", "ok power=off\n", "00001900"},
      {"set cover open", "ok cover=open\n", "80801900"},
      {"  set   temperature   -42  ", "ok temperature=-42\n", "80005600"},
      {"set temperature 85", "ok temperature=85\n", "84005500"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    MemoryPrinter p;
    Control control(p.printer, p.journal);
    EXPECT_EQ(control.Execute(c.command).text, c.reply);
    EXPECT_EQ(ToHex(p.Send("1D 61 16")), c.status);
    // The line Lines(1) gives must carry the "!control" mark, so every accepted command here is
    // journaled.
    EXPECT_NE(p.journal.Lines(1).front().find("!control"), std::string::npos);
  }
}

TEST(ControlTest, RefusesBadCommandsWithoutChangingAnything) {
  const char *bad[] = {
      "",
      "fly",
      "set paper-out maybe",
      "set temperature 86",
      "set temperature warm",
      "set speed -1",
      "set speed 2000",
      "set colour on",
      "journal x",
      "sector 256",
      "set cover",
      "status now",
  };
  for (const char *command : bad) {
    SCOPED_TRACE(command);
    MemoryPrinter p;
    Control control(p.printer, p.journal);
    const Control::Reply reply = control.Execute(command);
    EXPECT_EQ(reply.text.rfind("error ", 0), 0u) << reply.text;
    EXPECT_FALSE(reply.close || reply.shutdown);
    // 80001900 is what an untouched MemoryPrinter answers, so this shows the refused command
    // changed no condition.
    EXPECT_EQ(ToHex(p.Send("1D 61 16")), "80001900");
  }
}

TEST(ControlTest, ReadsJournalStatusAndFlash) {
  MemoryPrinter p;
  Control control(p.printer, p.journal);
  // An extended F6 command, a data piece carrying AB CD, and a status request; the control
  // commands below read back what they left.
  p.Send("1B CD 01 F6 40 1B CD 02 F7 AB CD 1D 61 02");
  const Control::Reply journal = control.Execute("journal 2");
  EXPECT_EQ(journal.text.rfind("ok 2\n", 0), 0u) << journal.text;
  EXPECT_NE(journal.text.find("DataPiece"), std::string::npos);
  EXPECT_EQ(control.Execute("journal-next").text, "ok 4\n");

  const std::string sector = control.Execute("sector 64").text;
  // The sector reply is "ok ", 8192 characters and a newline, beginning with the AB CD the data
  // piece carried.
  EXPECT_EQ(sector.size(), 3 + 8192 + 1);
  EXPECT_EQ(sector.substr(0, 9), "ok ABCDFF");

  const std::string status = control.Execute("status").text;
  // The upload is still open: status requests do not end it.
  EXPECT_NE(status.find("status=80001901"), std::string::npos) << status;
  EXPECT_NE(status.find("upload=active"), std::string::npos);
  EXPECT_NE(status.find("version=V3.00 version-code=3000"), std::string::npos);
  EXPECT_EQ(control.Execute("version").text, "ok V3.00\n");

  control.Execute("set presenting on");
  EXPECT_EQ(control.Execute("take").text, "ok presenting=off\n");
  EXPECT_TRUE(control.Execute("quit").close);
  EXPECT_TRUE(control.Execute("shutdown").shutdown);
  EXPECT_EQ(control.Execute("help").text.rfind("ok ", 0), 0u);
}

}  // namespace
}  // namespace k72::vprinter
