/*
 * Implements CutterDemoView on a QDialog built from the cutter demo template, so CutterDemoWindow
 * drives the controls by id without knowing Qt. The constructor builds the widgets and makes the
 * display-only check boxes ignore mouse and focus. It creates one QTimer per window timer id, each
 * forwarding to window_.OnTimer, and wires the two ticket buttons and Exit (id 2). window_.Start
 * runs last, once all of that exists. Texts cross between 8-bit strings and QString as Latin-1.
 * reject marks the exit, so closeEvent asks the window to store settings only when the close box
 * closed the dialog.
 */
#include "cutter_demo_dialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <algorithm>

#include "K72Platform/profile.h"
#include "K72ToolWindow/about_box.h"
#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/tool_caption.h"
#include "K72ToolWindow/tool_version.h"
#include "cutter_demo_settings.h"
#include "cutter_demo_template.h"

namespace k72::cutterdemo {
namespace {

namespace tw = k72::toolwindow;

// Texts are 8-bit in the SDK and the profile; on screen they are Unicode.
QString ToScreen(const std::string &text) {
  return QString::fromLatin1(text);
}
std::string FromScreen(const QString &text) {
  // Characters outside Latin-1 do not survive the trip back to 8 bits.
  return text.toLatin1().toStdString();
}

const tw::AboutBoxDescription kAbout{
    .caption = "Info on K-72 CUTTER DEMO TOOL",
    .text = "K-72 CUTTER DEMO TOOL\nRelease 1 - Version 1.00\n2007 January 31",
    .maker_lines =
        "Thermal ticket and receipt printers\nPrinter drivers and software "
        "development kits\nService tools for the K-72 printer family"};

}  // namespace

// window_ receives *this before any control exists; it is started only at the end of the body.
CutterDemoDialog::CutterDemoDialog(std::filesystem::path profile)
    : window_(*this, profile.empty() ? platform::ApplicationProfilePath(kProgramName) : profile) {
  setObjectName("IDD_K72CUTTERDEMOTOOL_DIALOG");
  const tw::DialogTemplate &layout = CutterDemoTemplate();
  tw::BuildDialog(*this, layout);
  setWindowTitle(
      QString::fromStdString(tw::ToolCaption(layout.caption, tw::ReadProgramVersionTexts())));
  tw::AttachAboutBox(*this, kAbout, "Info on K-72 CUTTER DEMO TOOL ...");

  for (int id : {kIdTicketNumber, kIdTicketCount, kIdInterval})
    tw::FindControl<QLineEdit>(*this, id)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The status and job check boxes only show what the program sets.
  for (int id :
       {kIdJobSpooler, kIdJobPrinter, kIdJobConfirmed, kIdTemperatureAlert, kIdLastIncomplete,
        kIdPaperJam, kIdPaperLow, kIdOutOfPaper, kIdPresenting, kIdFatalError, kIdPowerOn}) {
    QWidget *box = Control(id);
    // Clicks pass through these boxes, so only SetChecked changes them; the chain test checks that
    // a click leaves one unticked.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
  }

  for (int timer : {kStatusTimer, kAutoTimer}) {
    auto *qtimer = new QTimer(this);
    // Capturing the id lets one lambda shape serve both timers.
    connect(qtimer, &QTimer::timeout, this, [this, timer] { window_.OnTimer(timer); });
    timers_[timer] = qtimer;
  }
  connect(tw::FindControl<QPushButton>(*this, kIdSingleTicket), &QPushButton::clicked, this,
          [this] { window_.OnSingleTicket(); });
  connect(tw::FindControl<QPushButton>(*this, kIdAutomatic), &QPushButton::clicked, this,
          [this] { window_.OnToggleAutomatic(); });
  // Exit is wired to reject, which ends the dialog without storing.
  connect(tw::FindControl<QPushButton>(*this, 2), &QPushButton::clicked, this,
          &CutterDemoDialog::reject);

  // Start comes after every control, timer and connection, because the window works through them.
  window_.Start();
}

QWidget *CutterDemoDialog::Control(int id) const {
  return tw::FindControlWidget(*this, id);
}

void CutterDemoDialog::SetText(int id, const std::string &text) {
  QWidget *control = Control(id);
  // Tries label, then line edit, then button; any other control, or none, is ignored.
  if (auto *label = qobject_cast<QLabel *>(control)) {
    label->setText(ToScreen(text));
  } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
    edit->setText(ToScreen(text));
  } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
    button->setText(ToScreen(text));
  }
}

std::string CutterDemoDialog::Text(int id) const {
  QWidget *control = Control(id);
  if (auto *edit = qobject_cast<QLineEdit *>(control)) return FromScreen(edit->text());
  if (auto *label = qobject_cast<QLabel *>(control)) return FromScreen(label->text());
  if (auto *button = qobject_cast<QAbstractButton *>(control)) return FromScreen(button->text());
  // Unknown ids and other control kinds read as an empty string.
  return {};
}

void CutterDemoDialog::SetEnabled(int id, bool enabled) {
  if (QWidget *control = Control(id)) control->setEnabled(enabled);
}

void CutterDemoDialog::SetChecked(int id, bool checked) {
  if (auto *button = qobject_cast<QAbstractButton *>(Control(id))) button->setChecked(checked);
}

bool CutterDemoDialog::IsChecked(int id) const {
  auto *button = qobject_cast<QAbstractButton *>(Control(id));
  return button != nullptr && button->isChecked();
}

void CutterDemoDialog::FillPrinters(const std::vector<std::string> &names) {
  auto *list = tw::FindControl<QComboBox>(*this, kIdPrinterList);
  QStringList items;
  for (const std::string &name : names) items << ToScreen(name);
  // Sorted without regard to case; the first printer is selected, or none (-1) when the list is
  // empty.
  items.sort(Qt::CaseInsensitive);
  list->clear();
  list->addItems(items);
  list->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

bool CutterDemoDialog::SelectPrinter(const std::string &name) {
  auto *list = tw::FindControl<QComboBox>(*this, kIdPrinterList);
  const int index = list->findText(ToScreen(name), Qt::MatchFixedString);  // ignores case
  // No match returns false and leaves the current selection as it was.
  if (index < 0) return false;
  list->setCurrentIndex(index);
  return true;
}

std::string CutterDemoDialog::SelectedPrinter() const {
  auto *list = tw::FindControl<QComboBox>(*this, kIdPrinterList);
  // With no selection the name is empty.
  return list->currentIndex() < 0 ? std::string() : FromScreen(list->currentText());
}

void CutterDemoDialog::StartTimer(int timer, uint32_t interval_ms) {
  // at() throws for any id other than the two timers the constructor made.
  QTimer *qtimer = timers_.at(timer);
  // QTimer takes an int, so longer intervals are clamped: 3000000000 ms becomes 2147483647.
  // Starting a running timer restarts it.
  qtimer->start(static_cast<int>(std::min<uint32_t>(interval_ms, INT32_MAX)));
}

void CutterDemoDialog::KillTimer(int timer) {
  timers_.at(timer)->stop();
}

void CutterDemoDialog::Focus(int id) {
  if (QWidget *control = Control(id)) control->setFocus();
}

void CutterDemoDialog::reject() {
  // exiting_ tells closeEvent that this close came from Exit or Escape.
  exiting_ = true;
  QDialog::reject();
}

void CutterDemoDialog::closeEvent(QCloseEvent *event) {
  // The close box keeps what the controls hold (it comes here before QDialog turns it into a
  // reject); Exit and Escape end without storing.
  if (!exiting_) window_.OnClose();
  // Both timers stop on every close, so no tick reaches the window afterwards.
  for (auto &[id, timer] : timers_) timer->stop();
  QDialog::closeEvent(event);
}

}  // namespace k72::cutterdemo
