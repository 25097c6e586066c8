// The upload tool's dialog: template, caption, about box, events forwarded to the behaviour.
#include "upload_tool_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "K72Platform/profile.h"
#include "K72ToolWindow/about_box.h"
#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/file_choice.h"
#include "K72ToolWindow/tool_caption.h"
#include "K72ToolWindow/tool_version.h"
#include "screen_text.h"
#include "upload_tool_template.h"

namespace k72::uploadtool {
namespace {

namespace tw = k72::toolwindow;

// The about box shown by the dialog's info entry; its caption matches the menu text given to
// AttachAboutBox.
const tw::AboutBoxDescription kAbout{
    .caption = "Info on K-72 UPLOAD TOOL",
    .text = "K-72 UPLOAD TOOL\nRelease 1 - Version 1.00\n2007 January 31",
    .maker_lines =
        "Thermal ticket and receipt printers\nPrinter drivers and software "
        "development kits\nService tools for the K-72 printer family"};

// The seven file choice buttons: their labels go through fileLabels_ and are fitted to the button
// width instead of being set directly.
constexpr int kFileButtonIds[] = {
    kIdChooseFirmware,       kIdChoosePrimary08x16, kIdChoosePrimary12x24, kIdChooseSecondary08x16,
    kIdChooseSecondary12x24, kIdChooseWide,         kIdChooseBinary};
// The status timer interval, the 100 ms tick the behaviour's OnTimer expects.
constexpr int kStatusTimerMs = 100;

bool IsFileButton(int id) {
  for (int file : kFileButtonIds)
    if (file == id) return true;
  return false;
}

// A text from the screen as the behaviour's 8-bit bytes (file names in UTF-8).
std::string FromScreen(const QString &text) {
  // QString::toStdString yields UTF-8 bytes.
  return text.toStdString();
}

}  // namespace

// An empty profile path falls back to the tool's application profile.
UploadToolDialog::UploadToolDialog(std::filesystem::path profile)
    : store_(std::make_unique<ProfileSettingsStore>(
          (profile.empty() ? platform::ApplicationProfilePath(kProgramName) : profile).string())) {
  setObjectName(QStringLiteral("IDD_K72UPLOADTOOL_DIALOG"));
  const tw::DialogTemplate &layout = UploadToolTemplate();
  // The template's controls are built before the behaviour is created, because the behaviour
  // reaches them through this view's calls.
  tw::BuildDialog(*this, layout);
  setWindowTitle(
      QString::fromStdString(tw::ToolCaption(layout.caption, tw::ReadProgramVersionTexts())));
  tw::AttachAboutBox(*this, kAbout, "Info on K-72 UPLOAD TOOL ...");
  // The warning wraps inside its rectangle.
  for (QLabel *label : findChildren<QLabel *>())
    if (label->text().startsWith(QStringLiteral("Wide character set upload"))) {
      label->setWordWrap(true);
      label->setStyleSheet(QStringLiteral("color: #b71c1c;"));
    }

  window_ = std::make_unique<UploadToolWindow>(*this, *store_);
  for (QPushButton *button : findChildren<QPushButton *>()) {
    // Each template button carries its control id in the property k72ControlId. Exit closes the
    // dialog directly; id 0 is left unconnected; any other id goes to OnButton.
    const int id = button->property("k72ControlId").toInt();
    if (id == kIdExit) {
      connect(button, &QPushButton::clicked, this, &QDialog::accept);
    } else if (id != 0) {
      connect(button, &QPushButton::clicked, this, [this, id] { window_->OnButton(id); });
    }
  }
  // QComboBox::activated fires only on a user's choice, so the list changes made through
  // SelectListRow do not call back into the behaviour.
  for (int id : {int{kIdPrinterList}, int{kIdVersionList}})
    connect(tw::FindControl<QComboBox>(*this, id), &QComboBox::activated, this,
            [this] { window_->OnListChanged(); });

  // Open runs before the timer starts, so the first tick sees filled lists and loaded settings.
  window_->Open();
  timer_ = new QTimer(this);
  timer_->setInterval(kStatusTimerMs);
  connect(timer_, &QTimer::timeout, this, [this] { window_->OnTimer(); });
  timer_->start();
}

UploadToolDialog::~UploadToolDialog() {
  // The timer is stopped first so no tick reaches the behaviour while Close runs.
  timer_->stop();
  window_->Close();  // the window's end saves the settings
}

// Returns the text as the widget shows it; controls other than buttons and labels, and unknown
// ids, give an empty string.
std::string UploadToolDialog::ControlText(int id) {
  QWidget *widget = tw::FindControlWidget(*this, id);
  if (auto *button = qobject_cast<QPushButton *>(widget)) return FromScreen(button->text());
  if (auto *label = qobject_cast<QLabel *>(widget)) return FromScreen(label->text());
  return {};
}

void UploadToolDialog::SetControlText(int id, const std::string &text) {
  QWidget *widget = tw::FindControlWidget(*this, id);
  if (IsFileButton(id)) {
    // The full label is kept so a resize can fit it again from the whole text.
    fileLabels_[id] = text;
    FitFileButtonText(id);
  } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
    button->setText(ScreenText(text));
  } else if (auto *label = qobject_cast<QLabel *>(widget)) {
    label->setText(ScreenText(text));
  }
}

// A path too long for its button is shortened in the middle on screen; the tooltip shows it
// whole.
void UploadToolDialog::FitFileButtonText(int id) {
  auto *button = tw::FindControl<QPushButton>(*this, id);
  if (button == nullptr) return;
  const QString full = ScreenText(fileLabels_[id]);
  QStringList lines = full.split(QLatin1Char('\n'));
  // 16 pixels of the button's width are kept free for its frame.
  const int room = button->width() - 16;
  const QFontMetrics metrics(button->font());
  for (QString &line : lines)
    if (metrics.horizontalAdvance(line) > room)
      line = metrics.elidedText(line, Qt::ElideMiddle, room);
  button->setText(lines.join(QLatin1Char('\n')));
  // The tooltip is everything after the first line break, e.g. the «path» line of "SELECTED
  // FIRMWARE\n«path»"; a one-line label clears it.
  button->setToolTip(lines.size() > 1 ? full.section(QLatin1Char('\n'), 1) : QString());
}

void UploadToolDialog::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  for (int id : kFileButtonIds)
    if (fileLabels_.count(id) != 0) FitFileButtonText(id);
}

void UploadToolDialog::EnableControl(int id, bool enabled) {
  if (QWidget *widget = tw::FindControlWidget(*this, id)) widget->setEnabled(enabled);
}

void UploadToolDialog::SetListItems(int id, const std::vector<std::string> &items) {
  auto *combo = tw::FindControl<QComboBox>(*this, id);
  if (combo == nullptr) return;
  // The blocker keeps clearing and refilling from emitting signals. Index -1 leaves no row
  // selected until SelectListRow sets one.
  const QSignalBlocker quiet(combo);
  combo->clear();
  for (const std::string &item : items) combo->addItem(ScreenText(item));
  combo->setCurrentIndex(-1);
}

void UploadToolDialog::SelectListRow(int id, int row) {
  if (auto *combo = tw::FindControl<QComboBox>(*this, id)) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(row);
  }
}

int UploadToolDialog::SelectedListRow(int id) {
  auto *combo = tw::FindControl<QComboBox>(*this, id);
  // -1 means no selection, or no list with that id.
  return combo != nullptr ? combo->currentIndex() : -1;
}

bool UploadToolDialog::ChooseFile(const FileDialogRequest &request, std::string &path) {
  return tw::ChooseFileName(*this, request.title, request.filters, request.save, path);
}

int32_t UploadToolDialog::RunOperation(K72Tb2Worker worker, const std::string &printerName,
                                       void *parameters) {
  // The dialog is the operation's parent window, and the worker's result is returned unchanged to
  // the behaviour.
  return K72Tb2_DioDoDialogIo(this, 0, worker, printerName.c_str(), parameters, 0);
}

}  // namespace k72::uploadtool
