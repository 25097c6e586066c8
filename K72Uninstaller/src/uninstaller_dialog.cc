/*
 * Builds the uninstaller's Qt dialog from kUninstallerTemplate, looks its controls up by id and
 * turns it into the view that UninstallerWindow drives. Input goes one way: list selection
 * changes, the two uninstall buttons and the poll timer's ticks are forwarded to window_. Output
 * comes back the other way: window_ calls the UninstallerView methods here to fill the list,
 * enable buttons, write log and status texts, move the progress bar, start or stop the timer and
 * end the dialog. The control pointers are set only in the constructor body, after BuildDialog, so
 * they are still unset while window_ is constructed in the initializer list. The close box is also
 * routed through the behaviour, which may refuse it.
 */
#include "src/uninstaller_dialog.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include "K72Platform/message_box.h"
#include "K72ToolWindow/about_box.h"
#include "K72ToolWindow/qt_message_box.h"

namespace k72::uninstaller {
namespace {

namespace tw = k72::toolwindow;

// One caption shared by the warning box of ShowMessage and the question box of AskOkCancel.
constexpr char kMessageCaption[] = "K-72 PRINTER DRIVER UNINSTALLER";

// Used both by the about entry that AttachAboutBox adds and by ShowAbout, so both show the same
// text.
const tw::AboutBoxDescription kAbout{
    .caption = "Info on K-72 PRINTER DRIVER UNINSTALLER",
    .text = "K-72 PRINTER DRIVER\nUNINSTALLER\nRelease 1 - Version 1.00\n2007 January 31",
};
constexpr char kAboutMenuText[] = "Inf&o on K-72 PRINTER DRIVER UNINSTALLER";

// The worker's texts end lines with CR LF; the window shows LF.
QString Shown(const std::string &text) {
  // Converts by byte size rather than relying on a terminating zero, so the whole string is taken
  // as UTF-8.
  QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
  // Every CR is dropped, not just those in CR LF pairs; for example "done.\r\n" becomes "done.\n".
  shown.remove(u'\r');
  return shown;
}

}  // namespace

// The ids here are the ones the constructor passes to FindControl, so changing an id on one side
// alone leaves FindControl without a match. Both uninstall buttons start disabled and stay that
// way until the behaviour enables them. The status line is a single row that never scrolls, while
// the log below it scrolls vertically.
const tw::DialogTemplate kUninstallerTemplate{
    .width = 475,
    .height = 238,
    .caption = "VOLKENROD - K-72 PRINTER DRIVER UNINSTALLER - R1-V1.08 - 2007JAN31",
    .controls = {
        {.kind = tw::ControlKind::kGroupBox,
         .text = "&Printer Select",
         .left = 9,
         .top = 6,
         .width = 274,
         .height = 59},
        {.id = kIdPrinterList,
         .kind = tw::ControlKind::kListBox,
         .left = 15,
         .top = 18,
         .width = 259,
         .height = 42,
         .style = tw::kVScroll},
        {.kind = tw::ControlKind::kGroupBox,
         .text = "A&ctions",
         .left = 290,
         .top = 6,
         .width = 176,
         .height = 59},
        {.id = kIdUninstallSelected,
         .kind = tw::ControlKind::kPushButton,
         .text = "Uninstall Selected K72 &Printer Driver",
         .left = 295,
         .top = 18,
         .width = 165,
         .height = 19,
         .style = tw::kDisabled},
        {.id = kIdUninstallAll,
         .kind = tw::ControlKind::kPushButton,
         .text = "Uninstall &All K72 Printer Drivers",
         .left = 295,
         .top = 41,
         .width = 165,
         .height = 19,
         .style = tw::kDisabled},
        {.kind = tw::ControlKind::kGroupBox,
         .text = "Info && Status && Progress",
         .left = 8,
         .top = 69,
         .width = 458,
         .height = 131},
        {.id = kIdStatusLine,
         .kind = tw::ControlKind::kEdit,
         .left = 14,
         .top = 79,
         .width = 446,
         .height = 13,
         .style = tw::kMultiLine | tw::kReadOnly | tw::kNoScroll},
        {.id = kIdLog,
         .kind = tw::ControlKind::kEdit,
         .left = 14,
         .top = 96,
         .width = 446,
         .height = 85,
         .style = tw::kMultiLine | tw::kReadOnly | tw::kVScroll},
        {.id = kIdProgress,
         .kind = tw::ControlKind::kProgressBar,
         .left = 14,
         .top = 185,
         .width = 446,
         .height = 10,
         .style = tw::kSmooth},
        {.id = kIdExit,
         .kind = tw::ControlKind::kDefaultPushButton,
         .text = "E&xit",
         .left = 8,
         .top = 209,
         .width = 458,
         .height = 19},
    }};

UninstallerDialog::UninstallerDialog(UninstallerEnvironment environment, bool unattended,
                                     QWidget *parent)
    : QDialog(parent), window_(*this, std::move(environment), unattended) {
  setObjectName(QStringLiteral("IDD_K72UNINSTALLER_DIALOG"));
  // Title, system menu, minimize and close hints only, so the dialog gets no maximize button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The controls must exist before the FindControl lookups below can find them.
  tw::BuildDialog(*this, kUninstallerTemplate);
  printers_ = tw::FindControl<QListWidget>(*this, kIdPrinterList);
  uninstall_selected_ = tw::FindControl<QPushButton>(*this, kIdUninstallSelected);
  uninstall_all_ = tw::FindControl<QPushButton>(*this, kIdUninstallAll);
  status_ = tw::FindControl<QPlainTextEdit>(*this, kIdStatusLine);
  log_ = tw::FindControl<QPlainTextEdit>(*this, kIdLog);
  progress_ = tw::FindControl<QProgressBar>(*this, kIdProgress);
  tw::AttachAboutBox(*this, kAbout, kAboutMenuText);

  // Selection changes reach the behaviour directly; SetPrinters blocks this signal while it
  // refills the list.
  connect(printers_, &QListWidget::itemSelectionChanged, this,
          [this] { window_.SelectionChanged(); });
  connect(uninstall_selected_, &QPushButton::clicked, this,
          [this] { window_.UninstallSelected(); });
  connect(uninstall_all_, &QPushButton::clicked, this, [this] { window_.UninstallAll(); });
  // Exit ends the dialog as rejected through QDialog::reject, without a handler of its own.
  connect(tw::FindControl<QPushButton>(*this, kIdExit), &QPushButton::clicked, this,
          &QDialog::reject);
  // Each tick calls window_.Poll(); the behaviour decides when the timer runs through
  // StartPollTimer and StopPollTimer.
  connect(&poll_timer_, &QTimer::timeout, this, [this] { window_.Poll(); });
}

UninstallerDialog::~UninstallerDialog() {
  // Stops the timer in the destructor body, before any member is destroyed, so no further tick is
  // queued for window_.
  poll_timer_.stop();
}

void UninstallerDialog::SetPrinters(const std::vector<std::string> &printers) {
  // The refill must not fire itemSelectionChanged, or the behaviour would see a selection change
  // in the middle of filling the list.
  const QSignalBlocker quiet(printers_);
  printers_->clear();
  for (const std::string &name : printers) printers_->addItem(QString::fromStdString(name));
  // Clears both the current row and the selection, so SelectedPrinter returns -1 after every
  // refill.
  printers_->setCurrentRow(-1);
  printers_->clearSelection();
}

int UninstallerDialog::PrinterCount() const {
  return printers_->count();
}

std::string UninstallerDialog::PrinterAt(int index) const {
  const QListWidgetItem *item = printers_->item(index);
  // An index outside the list makes item() return null, and an empty name is returned instead.
  return item != nullptr ? item->text().toStdString() : std::string();
}

int UninstallerDialog::SelectedPrinter() const {
  const QList<QListWidgetItem *> selected = printers_->selectedItems();
  // Returns -1 when nothing is selected, otherwise the row of the first selected item.
  return selected.isEmpty() ? -1 : printers_->row(selected.front());
}

void UninstallerDialog::EnableUninstallSelected(bool enabled) {
  uninstall_selected_->setEnabled(enabled);
}

void UninstallerDialog::EnableUninstallAll(bool enabled) {
  uninstall_all_->setEnabled(enabled);
}

void UninstallerDialog::ClearOutput() {
  log_->clear();
  status_->clear();
}

void UninstallerDialog::AppendLog(const std::string &text) {
  // Inserts at the very end rather than starting a new paragraph, so pieces such as "Removing
  // file\t\t" followed by "done.\r\n" join on one line; afterwards the view is scrolled to the
  // newest text.
  QTextCursor end(log_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(Shown(text));
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void UninstallerDialog::SetStatus(const std::string &text) {
  // Replaces the previous status text instead of adding to it.
  status_->setPlainText(Shown(text));
}

void UninstallerDialog::SetProgressRange(int maximum) {
  progress_->setRange(0, maximum);
}

void UninstallerDialog::SetProgressPosition(int position) {
  progress_->setValue(position);
}

void UninstallerDialog::StartPollTimer(int period_ms) {
  poll_timer_.start(period_ms);
}

void UninstallerDialog::StopPollTimer() {
  poll_timer_.stop();
}

void UninstallerDialog::ShowMessage(const std::string &text) {
  k72::platform::ShowMessageBox(this, text, kMessageCaption, tw::kMbOk | tw::kMbIconWarning);
}

bool UninstallerDialog::AskOkCancel(const std::string &text) {
  // Only the OK button counts as consent; any other result, such as Cancel, returns false.
  return k72::platform::ShowMessageBox(this, text, kMessageCaption,
                                       tw::kMbOkCancel | tw::kMbIconQuestion) == tw::kIdOk;
}

void UninstallerDialog::ShowAbout() {
  tw::ShowAboutBox(this, kAbout);
}

void UninstallerDialog::EndDialog(DialogResult result) {
  // Only kOk maps to Accepted; every other result ends the dialog as rejected.
  done(result == DialogResult::kOk ? QDialog::Accepted : QDialog::Rejected);
}

void UninstallerDialog::closeEvent(QCloseEvent *event) {
  // The behaviour refuses the close box while it cannot close, for example during a removal run;
  // the ignored event leaves the window open.
  if (!window_.CanClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace k72::uninstaller
