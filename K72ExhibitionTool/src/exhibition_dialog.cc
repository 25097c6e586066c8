/*
 * The Qt dialog that serves as the ExhibitionView. It builds its controls from the exhibition
 * template and owns the ExhibitionWindow, forwarding pad button clicks, status timer ticks and key
 * presses to it. It carries out the window's requests by finding controls by id. Key presses are
 * caught by an application-wide event filter, turned into virtual-key codes by VirtualKeyFor, and
 * consumed only when the window takes them. Texts pass between std::string and QString as Latin-1
 * in both directions.
 */
#include "exhibition_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "K72ToolWindow/about_box.h"
#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/tool_caption.h"
#include "K72ToolWindow/tool_version.h"
#include "exhibition_keys.h"
#include "exhibition_template.h"

namespace k72::exhibition {
namespace {

namespace tw = k72::toolwindow;

QString ToScreen(const std::string &text) {
  // SelectedEntry converts back with toLatin1, so a listed printer name comes back as the same
  // bytes.
  return QString::fromLatin1(text);
}

const tw::AboutBoxDescription kAbout{
    .caption = "Info on K-72 EXHIBITION TOOL",
    .text = "K-72 EXHIBITION TOOLl\nRelease 1 - Version 1.02\n2007 January 31",
    .maker_lines =
        "Thermal ticket and receipt printers\nPrinter drivers and software "
        "development kits\nService tools for the K-72 printer family"};

// The banner across the top of the window, drawn at the size it is shown.
QPixmap Banner(QSize size) {
  // All sizes derive from the height; the gradient runs left to right. For 90 px the title font is
  // 36 px in the top 54 px, the subtitle 18 px in the bottom 36 px, and both are indented 30 px.
  QPixmap banner(size);
  const int width = size.width();
  const int height = size.height();
  QPainter painter(&banner);
  QLinearGradient fill(0, 0, width, 0);
  fill.setColorAt(0, QColor(0, 51, 102));
  fill.setColorAt(1, QColor(0, 122, 170));
  painter.fillRect(banner.rect(), fill);
  painter.setPen(Qt::white);
  QFont big = painter.font();
  big.setPixelSize(height * 2 / 5);
  big.setBold(true);
  painter.setFont(big);
  painter.drawText(QRect(height / 3, 0, width, height * 3 / 5), Qt::AlignLeft | Qt::AlignVCenter,
                   "VOLKENROD K-72");
  QFont small = big;
  small.setPixelSize(height / 5);
  small.setBold(false);
  painter.setFont(small);
  painter.drawText(QRect(height / 3, height * 3 / 5, width, height * 2 / 5),
                   Qt::AlignLeft | Qt::AlignTop,
                   "Thermal ticket and receipt printer - press the keypad keys to print");
  return banner;
}

}  // namespace

// Returns 0 when no entry matches, which the event filter treats as not taken.
int VirtualKeyFor(int qt_key, bool keypad) {
  struct Entry {
    int qt_key;
    bool keypad_only;
    int virtual_key;
  };
  // Keypad digits and operators with num lock on; the cursor keys they become with num lock
  // off are the same keys as the cursor block's, so those count without the keypad flag.
  static constexpr Entry kKeys[] = {
      {Qt::Key_Slash, true, 111}, {Qt::Key_Asterisk, true, 106}, {Qt::Key_Minus, true, 109},
      {Qt::Key_Plus, true, 107},  {Qt::Key_0, true, 96},         {Qt::Key_1, true, 97},
      {Qt::Key_2, true, 98},      {Qt::Key_3, true, 99},         {Qt::Key_4, true, 100},
      {Qt::Key_5, true, 101},     {Qt::Key_6, true, 102},        {Qt::Key_7, true, 103},
      {Qt::Key_8, true, 104},     {Qt::Key_9, true, 105},        {Qt::Key_Period, true, 110},
      {Qt::Key_Comma, true, 110}, {Qt::Key_Backspace, false, 8}, {Qt::Key_Up, false, 38},
      {Qt::Key_Home, false, 36},  {Qt::Key_PageUp, false, 33},   {Qt::Key_Left, false, 37},
      {Qt::Key_Right, false, 39}, {Qt::Key_Control, false, 17},  {Qt::Key_End, false, 35},
      {Qt::Key_Down, false, 40},  {Qt::Key_PageDown, false, 34}, {Qt::Key_Return, false, 13},
      {Qt::Key_Enter, false, 13}, {Qt::Key_NumLock, false, 144}, {Qt::Key_Delete, false, 46},
  };
  // Keypad-only entries need the keypad modifier, so digits and / * - + on the main keyboard are
  // not taken; other entries match either way. Return and Enter both give 13, and the comma gives
  // 110 just as the period does.
  for (const Entry &entry : kKeys)
    if (entry.qt_key == qt_key && (keypad || !entry.keypad_only)) return entry.virtual_key;
  return 0;
}

ExhibitionDialog::ExhibitionDialog(std::filesystem::path ticket_folder)
    : window_(*this, std::move(ticket_folder)) {
  setObjectName("IDD_K72EXHIBITIONTOOL_DIALOG");
  const tw::DialogTemplate &layout = ExhibitionTemplate();
  tw::BuildDialog(*this, layout);
  setWindowTitle(
      QString::fromStdString(tw::ToolCaption(layout.caption, tw::ReadProgramVersionTexts())));
  tw::AttachAboutBox(*this, kAbout, "Info on K72 EXHIBITION TOOL ...");
  // The banner is drawn once here, at the size the label has after BuildDialog.
  if (auto *banner = findChild<QLabel *>(kBannerName)) banner->setPixmap(Banner(banner->size()));

  for (const PanelIds &panel : kPanels)
    for (int id : panel.flags) {
      QWidget *box = Control(id);
      // The flag boxes only display status: they ignore the mouse and take no focus, so only
      // SetChecked changes them.
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      box->setFocusPolicy(Qt::NoFocus);
    }
  for (const PadButton &pad : kPadButtons) {
    auto *button = tw::FindControl<QPushButton>(*this, pad.id);
    // Pad buttons take no focus and are not auto-default, so keys keep reaching the dialog instead
    // of pressing a focused or default button.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    const PadAction action = pad.action;
    // action is copied into the lambda, so each button runs the action of its own table entry.
    connect(button, &QPushButton::clicked, this, [this, action] { window_.Run(action); });
  }
  // Control 2 closes the dialog.
  connect(tw::FindControl<QPushButton>(*this, 2), &QPushButton::clicked, this,
          &ExhibitionDialog::reject);
  connect(&status_timer_, &QTimer::timeout, this, [this] { window_.OnTimer(kStatusTimer); });

  // The application-wide filter sees key presses before the focus widget handles them; the
  // destructor removes it again.
  qApp->installEventFilter(this);
  window_.Start();
}

ExhibitionDialog::~ExhibitionDialog() {
  qApp->removeEventFilter(this);
}

bool ExhibitionDialog::eventFilter(QObject *watched, QEvent *event) {
  // Only key presses sent to widgets are examined; every other event passes on untouched.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // Key events go to the focus widget: act only when that is this window or inside it.
  auto *target = static_cast<QWidget *>(watched);
  if (target != this && !isAncestorOf(target)) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  // Returning true consumes the key, which happens only when it maps to a code and the window
  // takes it.
  const int virtual_key = VirtualKeyFor(key->key(), (key->modifiers() & Qt::KeypadModifier) != 0);
  return virtual_key != 0 && window_.OnKey(virtual_key);
}

QWidget *ExhibitionDialog::Control(int id) const {
  return tw::FindControlWidget(*this, id);
}

void ExhibitionDialog::SetText(int id, const std::string &text) {
  QWidget *control = Control(id);
  // Labels get their text, group boxes their title and buttons their text. Any other control, or
  // an id with no control, is left as is, since qobject_cast of null gives null.
  if (auto *label = qobject_cast<QLabel *>(control)) {
    label->setText(ToScreen(text));
  } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
    group->setTitle(ToScreen(text));
  } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
    button->setText(ToScreen(text));
  }
}

void ExhibitionDialog::SetEnabled(int id, bool enabled) {
  if (QWidget *control = Control(id)) control->setEnabled(enabled);
}

void ExhibitionDialog::SetChecked(int id, bool checked) {
  // Only buttons can be checked; other controls are left as is.
  if (auto *button = qobject_cast<QAbstractButton *>(Control(id))) button->setChecked(checked);
}

void ExhibitionDialog::FillList(int id, const std::vector<std::string> &names, bool select_last) {
  auto *list = tw::FindControl<QComboBox>(*this, id);
  QStringList items;
  for (const std::string &name : names) items << ToScreen(name);
  // The entries are sorted case-insensitively before they are added, so "first" and "last" follow
  // sorted order, not enumeration order.
  items.sort(Qt::CaseInsensitive);
  list->clear();
  list->addItems(items);
  // An index of -1 leaves an empty list with nothing selected.
  list->setCurrentIndex(items.isEmpty() ? -1 : select_last ? items.size() - 1 : 0);
}

std::string ExhibitionDialog::SelectedEntry(int id) const {
  auto *list = tw::FindControl<QComboBox>(*this, id);
  // No selection gives an empty string, which the window reads as no printer.
  return list->currentIndex() < 0 ? std::string() : list->currentText().toLatin1().toStdString();
}

void ExhibitionDialog::StartTimer(int timer, uint32_t interval_ms) {
  // Only the status timer id starts a timer. A QTimer repeats by default, which matches the
  // repeating timer the view promises.
  if (timer == kStatusTimer) status_timer_.start(static_cast<int>(interval_ms));
}

}  // namespace k72::exhibition
