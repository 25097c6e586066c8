// The terminal window's behaviour with a fake view and no printer operation: start-up from the
// profile, the printer list and enabling, SEND and the history, coded text that does not parse,
// the command list editor, terminal files through the window, and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "K72Platform/profile.h"
#include "fake_terminal_view.h"
#include "print_terminal_window.h"
#include "terminal_test_folder.h"

namespace k72::printterminal {
namespace {

namespace kp = k72::platform;
using testing::FakeTerminalView;
using testing::TerminalTestFolder;

PrintTerminalServices Printers(std::vector<std::string> names) {
  return {[names] { return names; }};
}

class TerminalWindowTest : public ::testing::Test {
 protected:
  std::filesystem::path ini() const { return dir_ / "K72PrintTerminal.ini"; }
  TerminalTestFolder dir_;
  FakeTerminalView view_;
};

TEST_F(TerminalWindowTest, StartUpWritesDefaultsAndOpensWithTheStoredPrinter) {
  kp::WriteProfileString(ini(), "Command Lines", "Command 0", "[1d 61 02]");
  kp::WriteProfileString(ini(), "Command Lines", "Command 1", "");
  kp::WriteProfileString(ini(), "Command Lines", "Command 2", "\"\"Hello\"\"");
  kp::WriteProfileString(ini(), "Printer", "Selected", "k-72 second");
  PrintTerminalWindow window(view_, ini(), Printers({"K-72 First", "K-72 Second"}));
  // The defaults land in the profile at start-up.
  EXPECT_EQ(kp::ReadProfileString(ini(), "User Defined Commands", "Command 1", ""),
            "Form Feed\xF7[0c]");
  EXPECT_EQ(window.history(), (std::vector<std::string>{"[1d 61 02]", "\"Hello\""}));

  window.Open();
  EXPECT_EQ(view_.texts[1058], "Line Feed");
  EXPECT_EQ(view_.texts[1069], "");  // index 11
  EXPECT_EQ(view_.texts[1073], "Initiate Full Cut");
  EXPECT_EQ(view_.items, window.history());
  EXPECT_EQ(view_.printers, (std::vector<std::string>{"K-72 First", "K-72 Second"}));
  EXPECT_EQ(view_.row, 1);  // matched without regard to case
  EXPECT_EQ(window.selectedPrinter(), "K-72 Second");
  EXPECT_TRUE(view_.enabled(kIdPrinterList));
  EXPECT_TRUE(view_.enabled(kIdConnect));
  EXPECT_TRUE(view_.enabled(1082));
  EXPECT_EQ(view_.texts[kIdConnect], "PRINTER IS DISCONNECTED => SELECT TO CONNECT PRINTER");
  EXPECT_TRUE(view_.messages.empty());
}

TEST_F(TerminalWindowTest, PrinterSelectionRules) {
  struct Case {
    std::vector<std::string> printers;
    const char *stored;
    int row;
  };
  const Case cases[] = {{{"A", "B"}, "", 0},        // nothing stored: the first entry
                        {{"A", "B"}, "C", 0},       // gone: the first entry
                        {{"A", "b", "B"}, "B", 1},  // the first equal entry
                        {{}, "A", -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    TerminalTestFolder dir;
    FakeTerminalView view;
    kp::WriteProfileString(dir / "p.ini", "Printer", "Selected", c.stored);
    PrintTerminalWindow window(view, dir / "p.ini", Printers(c.printers));
    window.Open();
    EXPECT_EQ(view.row, c.row);
    EXPECT_EQ(window.selectedPrinter().has_value(), c.row >= 0);
    // Without a printer the printer buttons stay disabled; the others are enabled.
    for (int id : {int{kIdConnect}, int{kIdSoftReset}, int{kIdSendFile}, 1058, 1082})
      EXPECT_EQ(view.enabled(id), c.row >= 0) << id;
    for (int id : {kIdSend, kIdClear, kIdLoadFromFile, kIdSaveToFile, kIdEditCommands})
      EXPECT_TRUE(view.enabled(id)) << id;
  }
}

TEST_F(TerminalWindowTest, SelectionChangeIsReadBackAndStoredAtClose) {
  PrintTerminalWindow window(view_, ini(), Printers({"A", "B"}));
  window.Open();
  view_.row = 1;
  window.OnPrinterSelectionChanged();
  EXPECT_EQ(window.selectedPrinter(), "B");
  window.Close();
  EXPECT_EQ(kp::ReadProfileString(ini(), "Printer", "Selected", "?"), "B");
}

TEST_F(TerminalWindowTest, CodedTextThatDoesNotParseIsLoggedWithItsPosition) {
  PrintTerminalWindow window(view_, ini(), Printers({}));
  window.Open();
  view_.commandLine = "  [1b 4] \"open";
  window.OnButton(kIdSend);
  const std::string log = view_.Log();
  EXPECT_NE(log.find("\xBB CMD  \xBB [1b 4] \"open\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\xBB ERR  \xBB not sent: "), std::string::npos) << log;
  EXPECT_NE(log.find(" at position "), std::string::npos) << log;
  EXPECT_TRUE(view_.operations.empty());  // nothing was sent
  // The line still goes into the history, trimmed, and the command line is emptied.
  EXPECT_EQ(window.history(), std::vector<std::string>{"[1b 4] \"open"});
  EXPECT_EQ(view_.items, window.history());
  EXPECT_EQ(view_.focused, 1);

  view_.commandLine = " \t ";
  window.OnButton(kIdSend);  // blank: nothing at all
  EXPECT_EQ(window.history().size(), 1u);
  window.OnButton(1069);  // index 11 has no command: nothing
  EXPECT_EQ(view_.Log(), log);
  window.OnButton(kIdClear);
  EXPECT_EQ(view_.Log(), "");
}

TEST_F(TerminalWindowTest, EditorTrimsStoresAndRecaptions) {
  PrintTerminalWindow window(view_, ini(), Printers({"A"}));
  window.Open();
  view_.editorAnswer = std::nullopt;  // cancelled: nothing changes
  window.OnButton(kIdEditCommands);
  ASSERT_EQ(view_.shownInEditor.size(), 24u);
  EXPECT_EQ(view_.shownInEditor[2].command, "[1B CD 00 FF]");
  EXPECT_EQ(window.commands()[2].buttonText, "Print Info");

  std::vector<EditedCommand> edited = view_.shownInEditor;
  edited[0] = {"  Hello \t", "\t \"Hello\"\\n  "};
  edited[11] = {"Eleven", ""};
  view_.editorAnswer = edited;
  window.OnButton(kIdEditCommands);
  EXPECT_EQ(window.commands()[0], (UserCommand{"Hello", "\"Hello\"\\n"}));
  EXPECT_EQ(view_.texts[1058], "Hello");
  EXPECT_EQ(view_.texts[1069], "Eleven");
  EXPECT_EQ(LoadUserCommands(ini())[0], (UserCommand{"Hello", "\"Hello\"\\n"}));
  EXPECT_EQ(LoadUserCommands(ini())[11], (UserCommand{"Eleven", ""}));
}

TEST_F(TerminalWindowTest, TerminalFilesThroughTheWindow) {
  kp::WriteProfileString(ini(), "Command Lines", "Command 0", "mine");
  PrintTerminalWindow window(view_, ini(), Printers({"A"}));
  window.Open();
  const std::string saved = (dir_ / "shop").string();
  view_.files = {saved};
  window.OnButton(kIdSaveToFile);
  ASSERT_EQ(view_.requests.size(), 1u);
  EXPECT_EQ(view_.requests[0].title, "K72 PRINT TERMINAL FILE TO SAVE INTO ...");
  EXPECT_TRUE(view_.requests[0].save);
  EXPECT_EQ(window.terminalFilePath(), saved + ".K72Pt");
  EXPECT_TRUE(std::filesystem::exists(saved + ".K72Pt"));

  // A foreign file: a message, and the commands and history stay.
  const std::string foreign = dir_.Write("notes.txt", "[Notes]\nA=1\n");
  view_.files = {foreign};
  window.OnButton(kIdLoadFromFile);
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_NE(view_.messages[0].find("is not a terminal file"), std::string::npos);
  EXPECT_EQ(window.commands()[0].buttonText, "Line Feed");
  EXPECT_EQ(window.history(), std::vector<std::string>{"mine"});

  // Loading the saved file: its commands, and its history appended (twice: doubled).
  kp::WriteProfileString(saved + ".K72Pt", "User Defined Commands", "Command 0", "Loaded\xF7[0a]");
  view_.files = {saved + ".K72Pt", saved + ".K72Pt", std::nullopt};
  window.OnButton(kIdLoadFromFile);
  window.OnButton(kIdLoadFromFile);
  EXPECT_EQ(view_.requests.back().title, "K72 PRINT TERMINAL FILE TO LOAD FROM ...");
  EXPECT_EQ(view_.initialPaths.back(), saved + ".K72Pt");
  EXPECT_EQ(window.commands()[0], (UserCommand{"Loaded", "[0a]"}));
  EXPECT_EQ(window.history(), (std::vector<std::string>{"mine", "mine", "mine"}));
  EXPECT_EQ(view_.items, window.history());
  EXPECT_EQ(view_.texts[1058], "Loaded");
  // Loaded commands are not written to the application profile.
  EXPECT_EQ(LoadUserCommands(ini())[0].buttonText, "Line Feed");
  window.OnButton(kIdLoadFromFile);  // cancelled
  EXPECT_EQ(window.history().size(), 3u);

  window.Close();
  EXPECT_EQ(kp::ProfileKeyNames(ini(), "Command Lines"),
            (std::vector<std::string>{"Command 0", "Command 1", "Command 2"}));
}

TEST_F(TerminalWindowTest, ProfileThatCannotBeWrittenIsReported) {
  const auto ini = dir_ / "missing-folder" / "K72PrintTerminal.ini";
  PrintTerminalWindow window(view_, ini, Printers({"A"}));
  window.Open();
  ASSERT_EQ(view_.messages.size(), 1u);  // one message, however many keys failed
  EXPECT_NE(view_.messages[0].find("Could not write to"), std::string::npos);
  EXPECT_EQ(window.commands()[0].buttonText, "Line Feed");  // the defaults are still in use
}

}  // namespace
}  // namespace k72::printterminal
