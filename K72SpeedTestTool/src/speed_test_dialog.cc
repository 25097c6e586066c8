/*
 * Lays out the speed test window from a dialog template through the shared window layer, then
 * passes each of its events to the SpeedTestWindow it owns and carries out the SpeedTestView calls
 * that window makes back. The constructor builds the controls, sets the title and about box and
 * caches the connection label before calling Initialise, because every view call looks its control
 * up by id and needs it to exist. Signals are connected only after Initialise, so selections made
 * while the stored choices are restored reach no handler. A 100 ms timer drives the connection
 * display. The destructor stops that timer before the settings are stored. A test run goes to the
 * library's dialog I/O call, which runs SpeedTestThread under its progress dialog.
 */
#include "speed_test_dialog.h"

#include <cstdio>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "K72TB2.h"
#include "K72ToolWindow/about_box.h"
#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/tool_caption.h"
#include "K72ToolWindow/tool_version.h"
#include "speed_test_thread.h"

namespace k72::speedtest {
namespace {

namespace tw = k72::toolwindow;

// Id of the Exit button; the dialog test finds it under the object name "IDC_2".
constexpr int kExitButton = 2;
// Period of the connection poll; each tick calls SpeedTestWindow::OnTimer.
constexpr int kPollMs = 100;

// Positions and sizes are in dialog units; the dialog test reads the start button back as 232, 54,
// 197, 45. The printer list is sorted, so printers show alphabetically whatever order they are
// filled in. The status text starts as "DISCONNECTED" and disabled, the same state
// ShowConnection(false) sets.
const tw::DialogTemplate kMainTemplate{.width = 443,
                                       .height = 140,
                                       .caption = "VOLKENROD - K-72 SPEED TEST TOOL",
                                       .controls = {
                                           {.kind = tw::ControlKind::kGroupBox,
                                            .text = "Printer &Selection ",
                                            .left = 9,
                                            .top = 6,
                                            .width = 341,
                                            .height = 30},
                                           {.id = kPrinterList,
                                            .kind = tw::ControlKind::kDropDownList,
                                            .left = 15,
                                            .top = 18,
                                            .width = 332,
                                            .height = 129,
                                            .style = tw::kSorted},
                                           {.kind = tw::ControlKind::kGroupBox,
                                            .text = "Status",
                                            .left = 357,
                                            .top = 6,
                                            .width = 76,
                                            .height = 30},
                                           {.id = kConnectionText,
                                            .kind = tw::ControlKind::kStaticText,
                                            .text = "DISCONNECTED",
                                            .left = 361,
                                            .top = 19,
                                            .width = 68,
                                            .height = 11,
                                            .style = tw::kAlignCenter | tw::kDisabled},
                                           {.kind = tw::ControlKind::kGroupBox,
                                            .text = "Speed &Test",
                                            .left = 9,
                                            .top = 42,
                                            .width = 425,
                                            .height = 62},
                                           {.kind = tw::ControlKind::kStaticText,
                                            .text = "Print speed in mm/sec",
                                            .left = 17,
                                            .top = 57,
                                            .width = 89,
                                            .height = 8},
                                           {.id = kSpeedList,
                                            .kind = tw::ControlKind::kDropDownList,
                                            .left = 110,
                                            .top = 54,
                                            .width = 114,
                                            .height = 129},
                                           {.kind = tw::ControlKind::kStaticText,
                                            .text = "Printout length in cm",
                                            .left = 17,
                                            .top = 72,
                                            .width = 89,
                                            .height = 8},
                                           {.id = kLengthList,
                                            .kind = tw::ControlKind::kDropDownList,
                                            .left = 110,
                                            .top = 70,
                                            .width = 114,
                                            .height = 129},
                                           {.kind = tw::ControlKind::kStaticText,
                                            .text = "Printout ticket type",
                                            .left = 17,
                                            .top = 87,
                                            .width = 89,
                                            .height = 8},
                                           {.id = kTicketTypeList,
                                            .kind = tw::ControlKind::kDropDownList,
                                            .left = 110,
                                            .top = 86,
                                            .width = 114,
                                            .height = 129},
                                           {.id = kStartButton,
                                            .kind = tw::ControlKind::kPushButton,
                                            .text = "START SPEED TEST",
                                            .left = 232,
                                            .top = 54,
                                            .width = 197,
                                            .height = 45},
                                           {.id = kExitButton,
                                            .kind = tw::ControlKind::kDefaultPushButton,
                                            .text = "E&xit",
                                            .left = 9,
                                            .top = 112,
                                            .width = 425,
                                            .height = 19},
                                       }};

// Text of the about box that AttachAboutBox adds under the menu entry given in the constructor.
const tw::AboutBoxDescription kAbout{
    .caption = "Info on K-72 SPEED TEST TOOL",
    .text = "K-72 SPEED TEST TOOL\nRelease 1 - Version 1.00\n31 January 2007",
    .maker_lines = "VOLKENROD\nThermal ticket and receipt printers",
};

}  // namespace

// window_ receives this dialog as its view before any control exists, so nothing may call the view
// until BuildDialog has run.
SpeedTestDialog::SpeedTestDialog(const std::filesystem::path &profile, QWidget *parent)
    : QDialog(parent), window_(*this, profile) {
  tw::BuildDialog(*this, kMainTemplate);
  setWindowTitle(QString::fromStdString(
      tw::ToolCaption(kMainTemplate.caption, tw::ReadProgramVersionTexts())));
  tw::AttachAboutBox(*this, kAbout, "Info on K-72 SPEED TEST TOOL ...");
  // Cached once, because ShowConnection writes to it on every timer tick; the timer starts only at
  // the end of the constructor.
  connection_ = tw::FindControl<QLabel>(*this, kConnectionText);

  // Restores the stored choices into the lists before any selection handler is connected.
  window_.Initialise();

  // Only the printer and speed lists report changes; the length and ticket type choices are read
  // when the test starts or the window goes.
  for (const int list : {kPrinterList, kSpeedList})
    connect(List(list), &QComboBox::currentIndexChanged, this,
            [this] { window_.OnSelectionChanged(); });
  // The result of OnStart is not used here; the progress dialog has already shown the outcome.
  connect(tw::FindControl<QPushButton>(*this, kStartButton), &QPushButton::clicked, this,
          [this] { window_.OnStart(); });
  // Exit only rejects the dialog; the settings are stored by the destructor through OnDestroy.
  connect(tw::FindControl<QPushButton>(*this, kExitButton), &QPushButton::clicked, this,
          &QDialog::reject);
  connect(&poll_, &QTimer::timeout, this, [this] { window_.OnTimer(); });
  poll_.start(kPollMs);
}

// Stopping the timer first means no OnTimer can run during or after OnDestroy.
SpeedTestDialog::~SpeedTestDialog() {
  poll_.stop();
  window_.OnDestroy();
}

// Looks the combo box up by id on every call rather than caching it.
QComboBox *SpeedTestDialog::List(int list) const {
  return tw::FindControl<QComboBox>(*this, list);
}

// The signal blocker keeps clear and addItem from raising currentIndexChanged, and the list ends
// with nothing selected (-1) until SelectRow picks a row.
void SpeedTestDialog::FillList(int list, const std::vector<std::string> &items) {
  QComboBox *combo = List(list);
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const std::string &item : items) combo->addItem(QString::fromStdString(item));
  combo->setCurrentIndex(-1);
}

// Qt::MatchFixedString without MatchCaseSensitive matches the whole text ignoring case; the result
// is -1 when no item matches.
int SpeedTestDialog::FindExact(int list, const std::string &text) const {
  return List(list)->findText(QString::fromStdString(text), Qt::MatchFixedString);
}

// A row outside 0..count-1, for example the -1 of a failed FindExact, clears the selection
// instead. Unlike FillList this is not signal-blocked, so after construction it reaches
// OnSelectionChanged.
void SpeedTestDialog::SelectRow(int list, int row) {
  QComboBox *combo = List(list);
  combo->setCurrentIndex(row >= 0 && row < combo->count() ? row : -1);
}

int SpeedTestDialog::SelectedRow(int list) const {
  return List(list)->currentIndex();
}

// An empty string stands for no selection, so callers need not check the row first.
std::string SpeedTestDialog::SelectedText(int list) const {
  const QComboBox *combo = List(list);
  return combo->currentIndex() < 0 ? std::string() : combo->currentText().toStdString();
}

// Text and enabled state change together, so a disconnected printer shows as greyed out.
void SpeedTestDialog::ShowConnection(bool connected) {
  connection_->setText(connected ? "CONNECTED" : "DISCONNECTED");
  connection_->setEnabled(connected);
}

// The printer name is passed as a C string and the parameters by pointer, so SpeedTestThread can
// write back into them, for example a clamped speed. The dialog is the parent of the progress
// dialog, and the call's result goes straight back to the window.
int32_t SpeedTestDialog::RunProgress(const std::string &printer, SpeedTestParameters &parameters) {
  return K72Tb2_DioDoDialogIo(this, 0, SpeedTestThread, printer.c_str(), &parameters, 0);
}

// Notes go to standard error with the program name in front; the window shows nothing for them.
void SpeedTestDialog::Note(const std::string &text) {
  std::fprintf(stderr, "K72SpeedTestTool: %s\n", text.c_str());
}

}  // namespace k72::speedtest
