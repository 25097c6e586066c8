// The print terminal's dialog: template, caption, about box, log font, events forwarded to the
// behaviour, view calls applied.
#include "print_terminal_dialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include "K72Platform/profile.h"
#include "K72ToolWindow/about_box.h"
#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/file_choice.h"
#include "K72ToolWindow/qt_message_box.h"
#include "K72ToolWindow/tool_caption.h"
#include "K72ToolWindow/tool_version.h"
#include "command_list_dialog.h"
#include "cp1252_text.h"
#include "print_terminal_template.h"

namespace k72::printterminal {
namespace {

namespace tw = k72::toolwindow;

// The about box's texts, attached to the dialog in the constructor under the menu entry named
// there.
const tw::AboutBoxDescription kAbout{
    .caption = "Info on K-72 PRINT TERMINAL",
    .text = "K-72 PRINT TERMINAL\nRelease 1 - Version 1.00\n2007 January 31",
    .maker_lines =
        "Thermal ticket and receipt printers\nPrinter drivers and software "
        "development kits\nService tools for the K-72 printer family"};

// Caption of the warnings shown by OnSend and ShowMessage.
constexpr const char *kMessageCaption = "K-72 PRINT TERMINAL";

// Linear search of kGridButtonIds. SetControlText uses it to send grid captions through
// FitGridCaption.
bool IsGridButton(int id) {
  for (int grid : kGridButtonIds)
    if (grid == id) return true;
  return false;
}

// The log's font: the system's fixed-pitch font, 12 pixels high, medium weight.
QFont LogFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  return font;
}

// The log text for the screen: one line break per CR LF.
QString LogScreenText(const std::string &text) {
  QString shown = ScreenText(text);
  // Each CR LF pair becomes one line break; a lone CR or LF is left as it stands.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return shown;
}

}  // namespace

// The controls must exist before window_ is made, because the view methods it is handed look them
// up by id. window_ must exist before any click or timer tick can reach it.
PrintTerminalDialog::PrintTerminalDialog(std::filesystem::path profile)
    : profile_(profile.empty() ? platform::ApplicationProfilePath(kProgramName) : profile) {
  setObjectName(QStringLiteral("IDD_K72PRINTTERMINAL_DIALOG"));
  const tw::DialogTemplate &layout = PrintTerminalTemplate();
  tw::BuildDialog(*this, layout);
  setWindowTitle(
      QString::fromStdString(tw::ToolCaption(layout.caption, tw::ReadProgramVersionTexts())));
  tw::AttachAboutBox(*this, kAbout, "&Info on K-72 PRINT TERMINAL");

  log_ = tw::FindControl<QPlainTextEdit>(*this, kIdLog);
  log_->setFont(LogFont());
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto *commandLine = tw::FindControl<QComboBox>(*this, kIdCommandLine);
  // The history is the behaviour's: Enter sends the line, it does not add an item.
  commandLine->setInsertPolicy(QComboBox::NoInsert);
  commandLine->setMaxVisibleItems(20);

  window_ = std::make_unique<PrintTerminalWindow>(*this, profile_);
  // Every push button with a nonzero k72ControlId is wired. Exit closes the dialog, SEND goes
  // through OnSend's code-page check first, and every other id goes straight to OnButton. A button
  // without the property reads as 0 and stays unwired.
  for (QPushButton *button : findChildren<QPushButton *>()) {
    const int id = button->property("k72ControlId").toInt();
    if (id == kIdExit) {
      connect(button, &QPushButton::clicked, this, &QDialog::accept);
    } else if (id == kIdSend) {
      connect(button, &QPushButton::clicked, this, [this] { OnSend(); });
    } else if (id != 0) {
      connect(button, &QPushButton::clicked, this, [this, id] { window_->OnButton(id); });
    }
  }
  // activated fires only on a user's choice, so rows set by SetPrinterList or SelectPrinterRow
  // never come back as selection changes.
  connect(tw::FindControl<QComboBox>(*this, kIdPrinterList), &QComboBox::activated, this,
          [this] { window_->OnPrinterSelectionChanged(); });

  // Open runs before the timer starts, so OnTimer never reaches a window that has not been opened.
  window_->Open();
  timer_ = new QTimer(this);
  timer_->setInterval(kPollTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] { window_->OnTimer(); });
  timer_->start();
}

// The timer stops first so no tick reaches window_ during Close. window_ is destroyed here, in the
// body, because QDialog's destructor deletes the child widgets only afterwards.
PrintTerminalDialog::~PrintTerminalDialog() {
  timer_->stop();
  window_->Close();  // history and printer selection to the profile
  window_.reset();   // before the widgets it shows its log in
}

// SEND: a line the printer's code page cannot hold stays in the command line, unsent.
void PrintTerminalDialog::OnSend() {
  auto *commandLine = tw::FindControl<QComboBox>(*this, kIdCommandLine);
  std::string bytes;
  QString refused;
  if (!TerminalBytes(commandLine->currentText(), bytes, refused)) {
    // The code point is the first of refused, in upper-case hex padded to four digits, e.g.
    // U+0101.
    const QString text =
        QStringLiteral(
            "The command line holds the character \"%1\" (U+%2), which the "
            "printer's code page (Windows-1252) cannot hold.\n\nNothing was sent.")
            .arg(refused)
            .arg(QString::number(refused.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
    tw::ShowQtMessageBox(this, text.toStdString(), kMessageCaption, tw::kMbOk | tw::kMbIconWarning);
    commandLine->setFocus();
    return;
  }
  window_->OnButton(kIdSend);
}

void PrintTerminalDialog::SetControlText(int id, const std::string &text) {
  QWidget *widget = tw::FindControlWidget(*this, id);
  // Grid buttons get the fitted caption, while other buttons and line edits get the decoded text
  // as is. An unknown id or another kind of widget is ignored, since qobject_cast of null gives
  // null.
  if (auto *button = qobject_cast<QPushButton *>(widget)) {
    if (IsGridButton(id))
      FitGridCaption(button, ScreenText(text));
    else
      button->setText(ScreenText(text));
  } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
    edit->setText(ScreenText(text));
  }
}

// A caption too wide for its grid button is broken into two lines at a blank and, if still too
// wide, shortened; the tooltip then shows it whole.
void PrintTerminalDialog::FitGridCaption(QPushButton *button, const QString &caption) {
  const QFontMetrics metrics(button->font());
  // Ten pixels of the button's width are left unused as margin.
  const int room = button->width() - 10;
  auto fits = [&](const QString &line) { return metrics.horizontalAdvance(line) <= room; };
  QString shown = caption;
  if (!fits(caption)) {
    // The break that leaves the wider line narrowest.
    int best = -1;
    int bestWidth = 0;
    // Tries every blank. For example, "Inquire Firware Version" offers "Inquire" / "Firware
    // Version" and "Inquire Firware" / "Version", and the pair whose wider line is narrower wins.
    // The strict < keeps the first of equal breaks.
    for (int at = caption.indexOf(u' '); at >= 0; at = caption.indexOf(u' ', at + 1)) {
      const int width = std::max(metrics.horizontalAdvance(caption.left(at)),
                                 metrics.horizontalAdvance(caption.mid(at + 1)));
      if (best < 0 || width < bestWidth) best = at, bestWidth = width;
    }
    // With no blank, the caption stays one line and is only shortened.
    QStringList lines =
        best < 0 ? QStringList{caption} : QStringList{caption.left(best), caption.mid(best + 1)};
    for (QString &line : lines)
      if (!fits(line)) line = metrics.elidedText(line, Qt::ElideRight, room);
    shown = lines.join(u'\n');
  }
  button->setText(shown);
  // A break alone makes shown differ from caption, so a wrapped caption gets the tooltip too. A
  // caption that fits clears it.
  button->setToolTip(shown == caption ? QString() : caption);
}

void PrintTerminalDialog::EnableControl(int id, bool enabled) {
  if (QWidget *widget = tw::FindControlWidget(*this, id)) widget->setEnabled(enabled);
}

void PrintTerminalDialog::SetPrinterList(const std::vector<std::string> &names) {
  auto *list = tw::FindControl<QComboBox>(*this, kIdPrinterList);
  // Signals stay blocked until the function returns, so clearing and refilling emit nothing. The
  // list ends with no row selected, for SelectPrinterRow to set.
  const QSignalBlocker quiet(list);
  list->clear();
  for (const std::string &name : names) list->addItem(ScreenText(name));
  list->setCurrentIndex(-1);
}

void PrintTerminalDialog::SelectPrinterRow(int row) {
  auto *list = tw::FindControl<QComboBox>(*this, kIdPrinterList);
  const QSignalBlocker quiet(list);
  list->setCurrentIndex(row);
}

int PrintTerminalDialog::SelectedPrinterRow() {
  return tw::FindControl<QComboBox>(*this, kIdPrinterList)->currentIndex();
}

std::string PrintTerminalDialog::CommandLineText() {
  std::string bytes;
  QString refused;
  // OnSend has refused what the code page cannot hold before the behaviour asks.
  TerminalBytes(tw::FindControl<QComboBox>(*this, kIdCommandLine)->currentText(), bytes, refused);
  // A refused character leaves bytes untouched, so the line then comes back empty.
  return bytes;
}

void PrintTerminalDialog::SetCommandLineItems(const std::vector<std::string> &items) {
  auto *commandLine = tw::FindControl<QComboBox>(*this, kIdCommandLine);
  const QSignalBlocker quiet(commandLine);
  commandLine->clear();
  for (const std::string &item : items) commandLine->addItem(ScreenText(item));
  // No item is current and the edit text is emptied, so the command line shows an empty edit after
  // each new list.
  commandLine->setCurrentIndex(-1);
  commandLine->clearEditText();
}

void PrintTerminalDialog::FocusCommandLine() {
  tw::FindControl<QComboBox>(*this, kIdCommandLine)->setFocus();
}

// Any thread: the newest text is kept and shown by the window's thread, so an older text handed
// over by a worker never covers a newer one.
void PrintTerminalDialog::ShowLog(const std::string &text) {
  // Only the first text of a burst queues a call. Later ones just overwrite pendingLog_ until
  // ApplyPendingLog takes it, so a busy worker costs one queued call per apply.
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(logMutex_);
    pendingLog_ = text;
    post = !logPending_;
    logPending_ = true;
  }
  // On the dialog's own thread the text is shown at once, which also takes over any text a worker
  // left pending.
  if (QThread::currentThread() == thread())
    ApplyPendingLog();
  else if (post)
    QMetaObject::invokeMethod(
        this, [this] { ApplyPendingLog(); }, Qt::QueuedConnection);
}

void PrintTerminalDialog::ApplyPendingLog() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(logMutex_);
    // Nothing is pending when the window's thread already showed the newest text before this
    // queued call ran.
    if (!logPending_) return;
    text = std::move(pendingLog_);
    pendingLog_.clear();
    logPending_ = false;
  }
  // The widget is touched outside the lock, so a worker calling ShowLog meanwhile waits only for
  // the copy.
  log_->setPlainText(LogScreenText(text));
  QTextCursor end = log_->textCursor();
  end.movePosition(QTextCursor::End);
  log_->setTextCursor(end);
  log_->ensureCursorVisible();
  // With NoWrap, scrolling to a long last line can move the view right; resetting the horizontal
  // bar keeps the lines' starts in view.
  log_->horizontalScrollBar()->setValue(0);
}

bool PrintTerminalDialog::ChooseFile(const FileDialogRequest &request, std::string &path) {
  return tw::ChooseFileName(*this, request.title, request.filters, request.save, path);
}

// Runs the editor modally. Only an accepted editor replaces commands; a cancelled one leaves them
// and returns false.
bool PrintTerminalDialog::EditCommands(std::vector<EditedCommand> &commands) {
  CommandListDialog editor(this, commands);
  if (editor.exec() != QDialog::Accepted) return false;
  commands = editor.commands();
  return true;
}

void PrintTerminalDialog::ShowMessage(const std::string &text) {
  tw::ShowQtMessageBox(this, ScreenText(text).toStdString(), kMessageCaption,
                       tw::kMbOk | tw::kMbIconWarning);
}

int32_t PrintTerminalDialog::RunOperation(K72Tb2Worker worker, const std::string &printerName,
                                          void *parameters) {
  // The dialog is the owner; the worker and parameters pass through unchanged, and the call's
  // result is returned as is.
  return K72Tb2_DioDoDialogIo(this, 0, worker, printerName.c_str(), parameters, 0);
}

}  // namespace k72::printterminal
