// The print terminal's real window under the offscreen platform: its controls and enabling
// without a printer, the command list editor, terminal files through the file dialog, a
// connected session against the port monitor and the virtual printer (with screenshots in the
// build folder), and the installed program started from its Start-menu shortcut.
#include "print_terminal_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "K72Platform/folders.h"
#include "K72Platform/profile.h"
#include "K72ToolWindow/describe.h"
#include "K72ToolWindow/dialog_template.h"
#include "chain_processes.h"
#include "command_list_dialog.h"
#include "cp1252_text.h"
#include "temp_machine.h"

namespace k72::printterminal {
namespace {

namespace fs = std::filesystem;
namespace kp = k72::platform;
namespace tw = k72::toolwindow;
using monitor::testing::ChainMachine;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;

constexpr char kPrinter[] = "K-72 Terminal";
constexpr char kPort[] = "K72PORT1";
constexpr char kDisconnectedText[] = "PRINTER IS DISCONNECTED => SELECT TO CONNECT PRINTER";
constexpr char kConnectedText[] = "PRINTER IS CONNECTED => SELECT TO DISCONNECT PRINTER";
constexpr int kWaitMs = 20000;

template <typename T>
T *Find(const QWidget &dialog, int id) {
  T *control = tw::FindControl<T>(dialog, id);
  EXPECT_NE(control, nullptr) << id;
  return control;
}

// Lets the window's timers run until condition holds.
bool RunUntil(const std::function<bool()> &condition, int timeout_ms = kWaitMs) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (condition()) return true;
    tw::ProcessEventsFor(20);
  }
  return condition();
}

QString ShotFile(const char *name) {
  QDir().mkpath(K72_PRINT_TERMINAL_SCREENSHOT_DIR);
  return QStringLiteral(K72_PRINT_TERMINAL_SCREENSHOT_DIR "/") + name;
}

// The first visible top-level widget named name, or null.
QWidget *TopLevel(const QString &name) {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name && widget->isVisible()) return widget;
  return nullptr;
}

// Runs act on the modal window named name once it shows (a zero-delay timer that retries).
void WhenShown(const QString &name, std::function<void(QWidget &)> act) {
  QTimer::singleShot(0, [name, act] {
    if (QWidget *window = TopLevel(name))
      act(*window);
    else
      WhenShown(name, act);
  });
}

// Presses OK on the next message box; its text lands in text.
void AnswerMessageBox(QString &text) {
  WhenShown(QStringLiteral("K72MessageBox"), [&text](QWidget &box) {
    text = static_cast<QMessageBox &>(box).text();
    box.findChild<QAbstractButton *>(QStringLiteral("IDOK"))->click();
  });
}

// Chooses file in the next file dialog (an empty name cancels it); its title lands in title.
void AnswerFileDialog(const QString &file, QString &title) {
  QTimer::singleShot(0, [file, &title] {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<QFileDialog *>(widget);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      title = dialog->windowTitle();
      if (file.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
      }
      return;
    }
    AnswerFileDialog(file, title);
  });
}

// Follows every progress dialog, keeping the last status text it showed; a completed one closes
// by itself, a failed one is closed once it shows its error.
class ProgressCloser {
 public:
  ProgressCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget *dialog = TopLevel(QStringLiteral("K72Tb2ProgressDialog"));
      if (dialog == nullptr) return;
      const QString status = dialog->findChild<QLabel *>(QStringLiteral("statusText"))->text();
      if (!status.isEmpty()) status_ = status;
      auto *button = dialog->findChild<QPushButton *>(QStringLiteral("button"));
      if (button != nullptr && button->text() == "Close") button->click();
    });
    timer_.start();
  }
  const QString &status() const { return status_; }

 private:
  QTimer timer_;
  QString status_;
};

std::map<int, QJsonObject> ControlsById(const QWidget &dialog) {
  std::map<int, QJsonObject> controls;
  for (const QJsonValue &c : tw::DescribeWindow(dialog)["controls"].toArray())
    if (c["id"].toInt() != 0) controls[c["id"].toInt()] = c.toObject();
  return controls;
}

QStringList StaticTexts(const QWidget &dialog) {
  QStringList texts;
  for (const QJsonValue &c : tw::DescribeWindow(dialog)["controls"].toArray())
    if (c["id"].toInt() == 0) texts << c["text"].toString();
  return texts;
}

// A grid button's caption as the user commands hold it (the screen may break it into lines).
QString Caption(const QWidget &dialog, int index) {
  auto *button = Find<QPushButton>(dialog, kGridButtonIds[index]);
  return button->toolTip().isEmpty() ? button->text().replace(u'\n', u' ') : button->toolTip();
}

// ---- texts between the terminal's bytes and the screen

TEST(TerminalScreenText, EveryByteComesBackAndForeignCharactersAreNamed) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += char(byte);
  const QString shown = ScreenText(all);
  EXPECT_EQ(shown[0xBB - 1], QChar(0x00BB));
  EXPECT_EQ(shown[0xAB - 1], QChar(0x00AB));
  EXPECT_EQ(shown[0x80 - 1], QChar(0x20AC));
  std::string back;
  QString refused;
  ASSERT_TRUE(TerminalBytes(shown, back, refused)) << refused.toStdString();
  EXPECT_EQ(back, all);

  const struct {
    const char *utf8;
    const char *refused;
  } kForeign[] = {{"[0a] \"\xC4\x81\"", "\xC4\x81"},                // a with macron
                  {"\"\xF0\x9F\x96\xA8\" x", "\xF0\x9F\x96\xA8"}};  // outside the BMP
  for (const auto &c : kForeign) {
    SCOPED_TRACE(c.utf8);
    back = "unchanged";
    EXPECT_FALSE(TerminalBytes(QString::fromUtf8(c.utf8), back, refused));
    EXPECT_EQ(refused, QString::fromUtf8(c.refused));
    EXPECT_EQ(back, "unchanged");
  }
}

// ---- the window without a printer

class PrintTerminalDialogTest : public ::testing::Test {
 protected:
  fs::path profile() const { return machine_.root() / "K72PrintTerminal.ini"; }
  TempMachine machine_;
};

TEST_F(PrintTerminalDialogTest, ControlsTextsAndEnablingWithoutAPrinter) {
  PrintTerminalDialog dialog(profile());
  const QJsonObject described = tw::DescribeWindow(dialog);
  EXPECT_TRUE(described["title"].toString().startsWith("VOLKENROD - K-72 PRINT TERMINAL - "))
      << described["title"].toString().toStdString();
  EXPECT_LE(described["size"].toArray()[0].toInt(), 1600);

  std::map<int, QJsonObject> controls = ControlsById(dialog);
  const struct {
    int id;
    const char *cls;
    const char *text;
    bool enabled;
  } kControls[] = {
      {kIdPrinterList, "QComboBox", "", true},
      {kIdConnect, "QPushButton", kDisconnectedText, false},
      {kIdLog, "QPlainTextEdit", "", true},
      {kIdCommandLine, "QComboBox", "", true},
      {kIdSend, "QPushButton", "SEND", true},
      {kIdClear, "QPushButton", "CLEAR", true},
      {kIdLoadFromFile, "QPushButton", "&Load from File", true},
      {kIdSaveToFile, "QPushButton", "Sa&ve to File", true},
      {kIdSoftReset, "QPushButton", "Soft Rese&t Printer", false},
      {kIdSendFile, "QPushButton", "&Send File to Printer", false},
      {kIdEditCommands, "QPushButton", "Edit &Commands", true},
      {kIdExit, "QPushButton", "E&xit", true},
  };
  for (const auto &c : kControls) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(controls.count(c.id), 1u);
    EXPECT_EQ(controls[c.id]["class"].toString(), c.cls);
    if (std::string_view(c.cls) == "QPushButton") {
      EXPECT_EQ(controls[c.id]["text"].toString().toStdString(), c.text);
    }
    EXPECT_EQ(controls[c.id]["enabled"].toBool(), c.enabled);
  }
  EXPECT_TRUE(Find<QPushButton>(dialog, kIdSend)->isDefault());
  EXPECT_TRUE(controls[kIdLog]["readOnly"].toBool());
  EXPECT_TRUE(controls[kIdPrinterList]["items"].toArray().isEmpty());
  for (const char *group : {"Printer Selection", "Print Terminal", "User Defined Commands "})
    EXPECT_TRUE(StaticTexts(dialog).contains(group)) << group;

  // The grid: the defaults, an empty caption where there is none, all disabled.
  const std::map<int, QString> kCaptions = {
      {0, "Line Feed"}, {3, "Inquire Status"},     {10, "Inquire Firware Version"},
      {11, ""},         {15, "Initiate Full Cut"}, {23, ""}};
  for (const auto &[index, caption] : kCaptions) EXPECT_EQ(Caption(dialog, index), caption);
  for (int id : kGridButtonIds) EXPECT_FALSE(Find<QPushButton>(dialog, id)->isEnabled()) << id;

  // The log writes in a fixed-pitch font.
  const QFontInfo log_font(Find<QPlainTextEdit>(dialog, kIdLog)->font());
  EXPECT_TRUE(log_font.fixedPitch()) << log_font.family().toStdString();

  // The about box, from the context menu or F1.
  auto *about = dialog.findChild<QAction *>(QStringLiteral("IDM_ABOUTBOX"));
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text(), "&Info on K-72 PRINT TERMINAL");
  QString about_caption, about_text;
  WhenShown(QStringLiteral("IDD_ABOUTBOX"), [&](QWidget &box) {
    about_caption = box.windowTitle();
    for (QLabel *label : box.findChildren<QLabel *>()) about_text += label->text() + "\n";
    box.findChild<QPushButton *>(QStringLiteral("IDOK"))->click();
  });
  about->trigger();
  EXPECT_EQ(about_caption, "Info on K-72 PRINT TERMINAL");
  EXPECT_TRUE(about_text.contains("Release 1 - Version 1.00")) << about_text.toStdString();
}

// The editor shows the entries, stores what OK leaves in it trimmed and re-captions the grid;
// Cancel and a character the code page lacks change nothing.
TEST_F(PrintTerminalDialogTest, CommandListEditor) {
  PrintTerminalDialog dialog(profile());
  dialog.show();
  auto *edit = Find<QPushButton>(dialog, kIdEditCommands);
  const std::string stored_before =
      kp::ReadProfileString(profile(), "User Defined Commands", "Command 11", "?");
  EXPECT_EQ(stored_before, "\xF7");  // index 11 has no default

  // Cancel, after changing a field.
  QString editor_caption;
  WhenShown(QStringLiteral("IDD_COMMAND_LIST"), [&](QWidget &editor) {
    editor_caption = editor.windowTitle();
    EXPECT_EQ(Find<QLineEdit>(editor, kEditorButtonTextIds[0])->text(), "Line Feed");
    EXPECT_EQ(Find<QLineEdit>(editor, kEditorCommandIds[0])->text(), "[0a]");
    EXPECT_EQ(Find<QLineEdit>(editor, kEditorCommandIds[4])->text(),
              "[1b 21 00] \">>> 08X16 FONT <<<\"\\n");
    EXPECT_EQ(Find<QLineEdit>(editor, kEditorButtonTextIds[11])->text(), "");
    Find<QLineEdit>(editor, kEditorButtonTextIds[0])->setText("Changed");
    Find<QPushButton>(editor, kIdEditorCancel)->click();
  });
  edit->click();
  EXPECT_EQ(editor_caption, "VOLKENROD - K-72 PRINT TERMINAL - COMMAND LIST");
  EXPECT_EQ(Caption(dialog, 0), "Line Feed");
  EXPECT_EQ(dialog.window().commands()[0].buttonText, "Line Feed");

  // A character Windows-1252 lacks: a message names it and the editor stays open; then OK with
  // blanks around the new entry of index 11 and a » (BB) in its caption.
  QString message;
  WhenShown(QStringLiteral("IDD_COMMAND_LIST"), [&](QWidget &editor) {
    Find<QLineEdit>(editor, kEditorCommandIds[1])
        ->setText(QString::fromUtf8("[0c] \"\xE2\x86\x92\""));
    AnswerMessageBox(message);
    Find<QPushButton>(editor, kIdEditorOk)->click();
    EXPECT_TRUE(editor.isVisible());
    Find<QLineEdit>(editor, kEditorCommandIds[1])->setText("[0c]");
    Find<QLineEdit>(editor, kEditorButtonTextIds[11])
        ->setText(QString::fromUtf8("  \tCut \xC2\xBB now "));
    Find<QLineEdit>(editor, kEditorCommandIds[11])->setText("   [1b CD 04 e8 00 01 01 FF]\t");
    Find<QPushButton>(editor, kIdEditorOk)->click();
  });
  edit->click();
  EXPECT_TRUE(message.contains(QString::fromUtf8("\"\xE2\x86\x92\" (U+2192)")))
      << message.toStdString();
  EXPECT_EQ(Caption(dialog, 11), QString::fromUtf8("Cut \xC2\xBB now"));
  EXPECT_EQ(dialog.window().commands()[11].command, "[1b CD 04 e8 00 01 01 FF]");
  EXPECT_EQ(kp::ReadProfileString(profile(), "User Defined Commands", "Command 11", ""),
            "Cut \xBB now\xF7[1b CD 04 e8 00 01 01 FF]");
  EXPECT_EQ(kp::ReadProfileString(profile(), "User Defined Commands", "Command 1", ""),
            "Form Feed\xF7[0c]");
}

// Save writes the terminal file chosen in the file dialog; load brings its entries back and
// appends its history.
TEST_F(PrintTerminalDialogTest, TerminalFileSavedAndLoadedThroughTheFileDialog) {
  const QString file = QString::fromStdString((machine_.root() / "grid").string());
  {
    PrintTerminalDialog dialog(profile());
    dialog.show();
    QString title;
    AnswerFileDialog(file, title);
    Find<QPushButton>(dialog, kIdSaveToFile)->click();
    EXPECT_EQ(title, "K72 PRINT TERMINAL FILE TO SAVE INTO ...");
  }
  const fs::path saved = machine_.root() / "grid.K72Pt";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(kp::ReadProfileString(saved, "User Defined Commands", "Command 3", ""),
            "Inquire Status\xF7[1D 61 16]");
  // Another entry and a history line in the file.
  ASSERT_TRUE(kp::WriteProfileString(saved, "User Defined Commands", "Command 0", "LF\xF7[0a 0a]"));
  ASSERT_TRUE(kp::WriteProfileString(saved, "Command Lines", "Command 0", "\"from the file\"\\n"));

  PrintTerminalDialog dialog(profile());
  dialog.show();
  QString title;
  AnswerFileDialog(QString::fromStdString(saved.string()), title);
  Find<QPushButton>(dialog, kIdLoadFromFile)->click();
  EXPECT_EQ(title, "K72 PRINT TERMINAL FILE TO LOAD FROM ...");
  EXPECT_EQ(Caption(dialog, 0), "LF");
  EXPECT_EQ(dialog.window().commands()[0].command, "[0a 0a]");
  auto *line = Find<QComboBox>(dialog, kIdCommandLine);
  ASSERT_EQ(line->count(), 1);
  EXPECT_EQ(line->itemText(0), "\"from the file\"\\n");

  // Cancelling the dialog changes nothing.
  AnswerFileDialog({}, title);
  Find<QPushButton>(dialog, kIdLoadFromFile)->click();
  EXPECT_EQ(line->count(), 1);
}

// ---- a connected session on the real chain

class PrintTerminalChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.AddPrinter(kPrinter, kPort, printer_.device());
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    ASSERT_TRUE(monitor_->WaitForPipe(kPort));
  }
  fs::path profile() const { return machine_root_ / "K72PrintTerminal.ini"; }

  ChainMachine machine_;
  fs::path machine_root_ = kp::MachineRoot();
  VirtualPrinterProcess printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

TEST_F(PrintTerminalChainTest, ConnectedSessionSendsAndShowsTheAnswers) {
  PrintTerminalDialog dialog(profile());
  dialog.show();
  ProgressCloser closer;
  auto *printers = Find<QComboBox>(dialog, kIdPrinterList);
  auto *connect = Find<QPushButton>(dialog, kIdConnect);
  auto *log = Find<QPlainTextEdit>(dialog, kIdLog);
  auto *line = Find<QComboBox>(dialog, kIdCommandLine);
  ASSERT_EQ(printers->count(), 1);
  EXPECT_EQ(printers->currentText(), kPrinter);
  EXPECT_TRUE(connect->isEnabled());
  for (int id : kGridButtonIds) EXPECT_TRUE(Find<QPushButton>(dialog, id)->isEnabled()) << id;

  connect->click();  // returns when the progress dialog has closed
  EXPECT_EQ(closer.status().trimmed().toStdString(), "CONNECTING PRINTER COMPLETED");
  ASSERT_TRUE(dialog.window().connected());
  EXPECT_EQ(connect->text(), kConnectedText);
  EXPECT_FALSE(printers->isEnabled());

  // A grid button: the command and the bytes in the log, then the printer's answer by the poll.
  Find<QPushButton>(dialog, kGridButtonIds[3])->click();  // "Inquire Status", [1D 61 16]
  EXPECT_TRUE(log->toPlainText().contains(
      QString::fromUtf8(" \xC2\xBB CMD  \xC2\xBB [1D 61 16] \xC2\xBB (Inquire Status)")))
      << log->toPlainText().toStdString();
  EXPECT_TRUE(log->toPlainText().contains(QString::fromUtf8(" \xC2\xBB TO   \xC2\xBB [1D 61 16]")));
  EXPECT_TRUE(RunUntil([&] {
    return log->toPlainText().contains(QString::fromUtf8(" \xC2\xAB FROM \xC2\xAB [80 00 19 00]"));
  })) << log->toPlainText().toStdString();

  // SEND: the line goes out, moves to the top of the drop-down and leaves the edit field.
  line->setEditText("\"Hello\"\\n");
  Find<QPushButton>(dialog, kIdSend)->click();
  EXPECT_TRUE(
      log->toPlainText().contains(QString::fromUtf8("\xC2\xBB TO   \xC2\xBB \"Hello\" \\n")))
      << log->toPlainText().toStdString();
  EXPECT_EQ(line->itemText(0), "\"Hello\"\\n");
  EXPECT_EQ(line->currentText(), "");
  // Enter in the command line sends it too (SEND is the default button).
  line->setEditText("[1d 61 02]");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(line->lineEdit(), &enter);
  EXPECT_EQ(line->itemText(0), "[1d 61 02]");
  EXPECT_EQ(line->itemText(1), "\"Hello\"\\n");

  // A character Windows-1252 cannot hold: named in a message, nothing sent, the line kept.
  const QString unsendable = QString::fromUtf8("\"\xC4\x81\"");  // "ā"
  line->setEditText(unsendable);
  const QString before = log->toPlainText();
  QString message;
  AnswerMessageBox(message);
  Find<QPushButton>(dialog, kIdSend)->click();
  EXPECT_TRUE(message.contains(QString::fromUtf8("\"\xC4\x81\" (U+0101)")))
      << message.toStdString();
  EXPECT_EQ(log->toPlainText(), before);
  EXPECT_EQ(line->currentText(), unsendable);
  EXPECT_EQ(line->count(), 2);
  line->setEditText({});

  // The end of the log is in view; the picture shows a connected session.
  EXPECT_TRUE(RunUntil(
      [&] { return log->toPlainText().count(QString::fromUtf8("\xC2\xAB FROM \xC2\xAB")) >= 2; }));
  tw::ProcessEventsFor(50);
  EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
  EXPECT_TRUE(tw::SaveScreenshot(dialog, ShotFile("print-terminal-connected.png")));

  // The printer got the bytes.
  const std::string status = printer_.Control("status");
  EXPECT_NE(status.find("ok status="), std::string::npos) << status;

  connect->click();
  EXPECT_EQ(closer.status().trimmed().toStdString(), "PRINTER CONNECTION CLOSED");
  EXPECT_FALSE(dialog.window().connected());
  EXPECT_EQ(connect->text(), kDisconnectedText);
  EXPECT_TRUE(printers->isEnabled());

  // Not connected, a command runs under the progress dialog; its worker's log lines reach the
  // window from the worker's thread.
  Find<QPushButton>(dialog, kIdClear)->click();
  EXPECT_EQ(log->toPlainText(), "");
  line->setEditText("[1d 61 16]");
  Find<QPushButton>(dialog, kIdSend)->click();
  EXPECT_EQ(closer.status().trimmed().toStdString(), "SENDING COMMAND TO PRINTER COMPLETED");
  EXPECT_TRUE(RunUntil([&] {
    return log->toPlainText().contains(QString::fromUtf8("\xC2\xAB FROM \xC2\xAB [80 00 19 00]"));
  })) << log->toPlainText().toStdString();
  EXPECT_TRUE(log->toPlainText().contains(QString::fromUtf8("\xC2\xBB TO   \xC2\xBB [1D 61 16]")));

  // A print file chosen in the file dialog goes to the printer unchanged; its name shows in
  // the log as the file system spells it.
  const fs::path print_file = machine_root_ / "re\xC3\xA7u.prn";
  std::ofstream(print_file, std::ios::binary) << "\x1B@Receipt\n";
  QString title;
  AnswerFileDialog(QString::fromStdString(print_file.string()), title);
  const unsigned journal = printer_.JournalNext();
  Find<QPushButton>(dialog, kIdSendFile)->click();
  EXPECT_EQ(title, "K-72 PRINT TERMINAL - SELECT FILE TO SEND TO PRINTER");
  EXPECT_EQ(closer.status().trimmed().toStdString(), "SENDING FILE TO PRINTER COMPLETED");
  EXPECT_TRUE(log->toPlainText().contains(QString::fromUtf8("\xC2\xBB FILE \xC2\xBB ") +
                                          QString::fromStdString(print_file.string())));
  bool printed = false;
  EXPECT_TRUE(RunUntil([&] {
    for (const std::string &entry : printer_.Journal(journal))
      printed |= entry.find("Receipt") != std::string::npos;
    return printed;
  }));
}

TEST(CommandListDialogPicture, ShowsTheDefaults) {
  std::vector<EditedCommand> commands(kUserCommandCount);
  commands[0] = {"Line Feed", "[0a]"};
  commands[4] = {"Font 08x16 Sample", "[1b 21 00] \">>> 08X16 FONT <<<\"\\n"};
  commands[10] = {"Inquire Firware Version", "[1d 61 01] \">>> FIRMWARE VERSION <<<\"\\n"};
  commands[15] = {"Initiate Full Cut", "[1b CD 04 e8 00 01 01 FF] \">>> FULL CUT <<<\"\\n"};
  CommandListDialog editor(nullptr, commands);
  const QJsonObject described = tw::DescribeWindow(editor);
  EXPECT_LE(described["size"].toArray()[0].toInt(), 1600);
  EXPECT_LE(described["size"].toArray()[1].toInt(), 1000);
  QStringList labels = StaticTexts(editor);
  for (const char *text :
       {"Button Text", "Escape Sequence", "Row 1 / Col 1", "Row 2 / Col 8", "Row 3 / Col 8"})
    EXPECT_TRUE(labels.contains(text)) << text;
  EXPECT_EQ(editor.findChildren<QLineEdit *>().size(), 2 * kUserCommandCount);
  EXPECT_EQ(Find<QPushButton>(editor, kIdEditorOk)->text(), "O&k");
  EXPECT_TRUE(Find<QPushButton>(editor, kIdEditorOk)->isDefault());
  EXPECT_EQ(Find<QPushButton>(editor, kIdEditorCancel)->text(), "&Cancel");
  EXPECT_TRUE(tw::SaveScreenshot(editor, ShotFile("print-terminal-command-list.png")));
}

// ---- the installed program

TEST(PrintTerminalProgram, StartMenuShortcutStartsTheInstalledWindowOnItsMachine) {
  TempMachine machine;
  QTemporaryDir config;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", config.path());  // the tool's profile stays in the test
  QProcess install;
  install.setProcessEnvironment(env);
  install.start(K72_CLI_PATH,
                {"machine", "install", "--printer", "K-72 Front", "--port", "K72-USB001"});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  const fs::path link = machine.root() /
                        "Documents and Settings/All Users/Start Menu/Programs/VOLKENROD/K-72/"
                        "TOOLS/K-72 Print Terminal.desktop";
  std::ifstream in(link);
  std::stringstream text;
  text << in.rdbuf();
  const QString desktop = QString::fromStdString(text.str());
  const QRegularExpressionMatch exec =
      QRegularExpression(QStringLiteral("\nExec=\"([^\"]+)\"")).match(desktop);
  ASSERT_TRUE(exec.hasMatch()) << link << "\n" << desktop.toStdString();
  const QString program = exec.captured(1);
  EXPECT_TRUE(program.endsWith("TOOLS/K72PrintTerminal.exe")) << program.toStdString();

  // Started as a desktop starts it: no K72_MACHINE, and here no display either.
  for (const char *name : {"K72_MACHINE", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(name);
  QProcess run;
  run.setProcessEnvironment(env);
  run.start(program, {"--describe", "--settle", "0"});
  ASSERT_TRUE(run.waitForFinished(60000));
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  const QJsonObject window = QJsonDocument::fromJson(run.readAllStandardOutput()).object();
  EXPECT_EQ(window["title"].toString(), "VOLKENROD - K-72 PRINT TERMINAL - R1-V1.08 - 2007JAN31");
  QJsonArray items;
  for (const QJsonValue control : window["controls"].toArray())
    if (control["id"].toInt() == kIdPrinterList) items = control["items"].toArray();
  EXPECT_EQ(items, QJsonArray{"K-72 Front"});
}

}  // namespace
}  // namespace k72::printterminal
