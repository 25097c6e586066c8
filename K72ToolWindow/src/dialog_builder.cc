// Builds Qt widgets from a dialog template.
#include <algorithm>
#include <string>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>

#include "K72ToolWindow/dialog_template.h"
#include "dialog_properties.h"

namespace k72::toolwindow {
namespace {

// The text a person sees: "&&" becomes "&", a single "&" (the mnemonic mark) disappears.
QString VisibleText(const QString &text) {
  // Worked example: "Save && &Exit" becomes "Save & Exit", and a lone "&" at the end is dropped.
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// Only static text wraps, and only when kNoWordWrap is not set.
bool WrapsWords(const ControlTemplate &c) {
  return c.kind == ControlKind::kStaticText && !(c.style & kNoWordWrap);
}

// Pixels a control needs around its text, beside the text itself.
int HorizontalPadding(ControlKind kind) {
  // FitTexts skips every kind that returns 0 here except static text, so edits, lists and other
  // such controls never widen the units.
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton:
      return 12;
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      return 24;
    case ControlKind::kGroupBox:
      return 18;
    case ControlKind::kStaticText:
      return 2;
    default:
      return 0;
  }
}

// A push button whose text has line breaks is a multi-line button: like its Windows model it
// also breaks a line that is wider than the button at its blanks, rather than being cut.
bool IsMultiLineButton(const ControlTemplate &c) {
  return (c.kind == ControlKind::kPushButton || c.kind == ControlKind::kDefaultPushButton) &&
         c.text.find('\n') != std::string::npos;
}

// text with each line broken at blanks so that no piece is wider than width pixels (a single
// word wider than that stays whole). Mnemonic marks are kept and not measured.
QString WrapButtonText(const QString &text, const QFontMetrics &metrics, int width) {
  QStringList out;
  for (const QString &line : text.split(u'\n')) {
    // A line that fits is kept unchanged, mnemonic marks included.
    if (metrics.horizontalAdvance(VisibleText(line)) <= width) {
      out << line;
      continue;
    }
    QString current;
    for (const QString &word : line.split(u' ')) {
      const QString joined = current.isEmpty() ? word : current + u' ' + word;
      if (!current.isEmpty() && metrics.horizontalAdvance(VisibleText(joined)) > width) {
        out << current;
        current = word;
      } else {
        current = joined;
      }
    }
    // The last piece of each line is always added.
    out << current;
  }
  return out.join(u'\n');
}

// How much the units must be widened (x) and heightened (y) so that every fixed text fits.
void FitTexts(const DialogTemplate &tmpl, const QFont &font, DialogUnits &units) {
  // The scales start at 1 and only grow, so each ends as the largest need over all controls.
  // Worked example: a push button 40 du wide at an average character width of 6 is 60 px; text of
  // 58 px plus 12 px of padding gives 70/60, so x_scale becomes about 1.17. Every horizontal
  // distance in the dialog then grows by that factor.
  const QFontMetrics metrics(font);
  double x_scale = 1.0;
  double y_scale = 1.0;
  for (const ControlTemplate &c : tmpl.controls) {
    const int padding = HorizontalPadding(c.kind);
    if (c.text.empty() || (padding == 0 && c.kind != ControlKind::kStaticText)) continue;
    const QStringList lines = VisibleText(QString::fromStdString(c.text)).split(u'\n');
    const int available_x = units.XToPixels(c.width);
    const int available_y = units.YToPixels(c.height);
    // Controls with no width or height are skipped, which also avoids dividing by zero.
    if (available_x <= 0 || available_y <= 0) continue;
    if (WrapsWords(c)) {
      // Wrapped text needs room for its lines; words longer than the width also widen.
      const QRect needed = metrics.boundingRect(QRect(0, 0, available_x - padding, 100000),
                                                Qt::TextWordWrap, lines.join(u'\n'));
      y_scale = std::max(y_scale, double(needed.height()) / available_y);
      // boundingRect reports a width above the available one when a single word does not fit, and
      // that is what widens the units here.
      x_scale = std::max(x_scale, double(needed.width() + padding) / available_x);
      continue;
    }
    if (IsMultiLineButton(c)) {
      // Only a word wider than the button widens; long lines take more lines instead.
      int widest_word = 0;
      for (const QString &line : lines)
        for (const QString &word : line.split(u' '))
          widest_word = std::max(widest_word, metrics.horizontalAdvance(VisibleText(word)));
      x_scale = std::max(x_scale, double(widest_word + padding) / available_x);
      // The wrap uses the scale so far. The final x_scale is at least this large, so MakeWidget
      // wraps the text to no more lines than are counted here.
      const QString wrapped = WrapButtonText(QString::fromStdString(c.text), metrics,
                                             int(available_x * x_scale) - padding);
      // Each line takes the font's line spacing, plus 4 px for the whole button.
      const int needed_y = int(wrapped.count(u'\n') + 1) * metrics.lineSpacing() + 4;
      y_scale = std::max(y_scale, double(needed_y) / available_y);
      continue;
    }
    int widest = 0;
    for (const QString &line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    x_scale = std::max(x_scale, double(widest + padding) / available_x);
    // Other push buttons get the same height check. Check boxes, radio buttons, group boxes and
    // unwrapped static text can only widen the units.
    if (c.kind == ControlKind::kPushButton || c.kind == ControlKind::kDefaultPushButton) {
      const int needed_y = int(lines.size()) * metrics.lineSpacing() + 4;
      y_scale = std::max(y_scale, double(needed_y) / available_y);
    }
  }
  // Each scale is capped at 2, so a text that needs more than twice its room stays cut off.
  units.x_scale = std::min(x_scale, 2.0);
  units.y_scale = std::min(y_scale, 2.0);
}

// Every widget is created with dialog as its parent, so the dialog owns it. Style bits that do not
// apply to a kind are ignored.
QWidget *MakeWidget(const ControlTemplate &c, const DialogUnits &units, QDialog &dialog) {
  const QString text = QString::fromStdString(c.text);
  switch (c.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton: {
      // A multi-line button is wrapped at its final pixel width minus padding, the same width
      // FitTexts allowed for.
      const QString shown =
          IsMultiLineButton(c)
              ? WrapButtonText(text, QFontMetrics(dialog.font()),
                               units.XToPixels(c.width) - HorizontalPadding(c.kind))
              : text;
      auto *button = new QPushButton(shown, &dialog);
      if (c.kind == ControlKind::kDefaultPushButton) button->setDefault(true);
      return button;
    }
    case ControlKind::kGroupBox:
      return new QGroupBox(text, &dialog);
    case ControlKind::kStaticText: {
      auto *label = new QLabel(text, &dialog);
      label->setTextFormat(Qt::PlainText);
      Qt::Alignment align = Qt::AlignLeft;
      if (c.style & kAlignCenter) align = Qt::AlignHCenter;
      // When both alignment bits are set, right alignment wins over centering.
      if (c.style & kAlignRight) align = Qt::AlignRight;
      label->setAlignment(align | Qt::AlignTop);
      label->setWordWrap(!(c.style & kNoWordWrap));
      if (c.style & kSunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      return label;
    }
    case ControlKind::kEdit: {
      if (c.style & kMultiLine) {
        auto *edit = new QPlainTextEdit(text, &dialog);
        edit->setReadOnly(c.style & kReadOnly);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
        // Tab stops every 32 horizontal dialog units, as edit controls place them.
        edit->setTabStopDistance(units.XToPixels(32));
        if (c.style & kNoScroll) edit->document()->setDocumentMargin(1);
        return edit;
      }
      auto *edit = new QLineEdit(text, &dialog);
      edit->setReadOnly(c.style & kReadOnly);
      if (c.style & kPassword) edit->setEchoMode(QLineEdit::Password);
      return edit;
    }
    case ControlKind::kCheckBox:
      return new QCheckBox(text, &dialog);
    case ControlKind::kRadioButton:
      return new QRadioButton(text, &dialog);
    case ControlKind::kDropDownList:
    case ControlKind::kComboBox: {
      auto *combo = new QComboBox(&dialog);
      // Only kComboBox can be typed into; kDropDownList only offers a choice.
      combo->setEditable(c.kind == ControlKind::kComboBox);
      if (c.style & kSorted) combo->setInsertPolicy(QComboBox::InsertAlphabetically);
      return combo;
    }
    case ControlKind::kListBox: {
      auto *list = new QListWidget(&dialog);
      list->setSelectionMode((c.style & kMultiSelect) ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
      list->setSortingEnabled(c.style & kSorted);
      list->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAsNeeded);
      return list;
    }
    case ControlKind::kProgressBar: {
      auto *bar = new QProgressBar(&dialog);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::kPicture: {
      auto *picture = new QLabel(&dialog);
      picture->setAlignment(Qt::AlignCenter);
      picture->setScaledContents(true);
      if (c.style & kSunken) picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      return picture;
    }
    case ControlKind::kSpinBox:
      return new QSpinBox(&dialog);
    case ControlKind::kSlider:
      return new QSlider((c.style & kVertical) ? Qt::Vertical : Qt::Horizontal, &dialog);
  }
  // A kind value not handled by the switch still yields a plain widget, so BuildDialog always
  // receives a widget.
  return new QWidget(&dialog);
}

// The control a label's or group box's mnemonic moves to: the next focusable one in the table.
QWidget *NextFocusable(const std::vector<QWidget *> &widgets, size_t from, QDialog &dialog) {
  // Searches only the controls after from. When none can take focus, the dialog itself is
  // returned.
  for (size_t i = from + 1; i < widgets.size(); ++i) {
    if (widgets[i]->focusPolicy() != Qt::NoFocus) return widgets[i];
  }
  return &dialog;
}

}  // namespace

// For example, 1003 gives "IDC_1003".
std::string ControlName(int id) {
  return "IDC_" + std::to_string(id);
}

// The units are measured and fitted before any widget is made, because MakeWidget and each
// geometry need the final scale. The scale is also stored on the dialog so that DescribeWindow's
// UnitsOf can read it back.
DialogUnits BuildDialog(QDialog &dialog, const DialogTemplate &tmpl) {
  DialogUnits units = DialogUnitsFor(dialog.font());
  FitTexts(tmpl, dialog.font(), units);
  dialog.setWindowTitle(QString::fromStdString(tmpl.caption));
  dialog.setProperty(kPropAvgCharWidth, units.avg_char_width);
  dialog.setProperty(kPropCharHeight, units.char_height);
  dialog.setProperty(kPropXScale, units.x_scale);
  dialog.setProperty(kPropYScale, units.y_scale);

  std::vector<QWidget *> widgets;
  widgets.reserve(tmpl.controls.size());
  int static_count = 0;
  QButtonGroup *radio_group = nullptr;
  for (const ControlTemplate &c : tmpl.controls) {
    QWidget *widget = MakeWidget(c, units, dialog);
    // Controls with id 0 are numbered IDC_STATIC_1, IDC_STATIC_2, and so on in table order; only
    // id-0 controls advance the count.
    widget->setObjectName(c.id != 0 ? QString::fromStdString(ControlName(c.id))
                                    : QStringLiteral("IDC_STATIC_%1").arg(++static_count));
    widget->setProperty(kPropDialogUnits, QRect(c.left, c.top, c.width, c.height));
    widget->setProperty(kPropControlId, c.id);
    // widgets does not yet hold this control, so its size is the control's row in the template.
    widget->setProperty(kPropTableIndex, int(widgets.size()));
    QRect pixels = units.ToPixels(QRect(c.left, c.top, c.width, c.height));
    if (c.kind == ControlKind::kDropDownList || c.kind == ControlKind::kComboBox) {
      // The template's height includes the dropped list; the closed box is one line high.
      pixels.setHeight(std::min(pixels.height(), widget->sizeHint().height()));
    }
    widget->setGeometry(pixels);
    // Consecutive radio buttons share one exclusive group. Any other control ends the group, and
    // kGroupStart begins a new one even straight after a radio button. Worked example: radio,
    // radio with kGroupStart, radio, check box, radio gives the groups {1}, {2, 3} and {5}.
    if (c.kind == ControlKind::kRadioButton) {
      if (radio_group == nullptr || (c.style & kGroupStart)) {
        radio_group = new QButtonGroup(&dialog);
        radio_group->setExclusive(true);
      }
      radio_group->addButton(static_cast<QRadioButton *>(widget));
    } else {
      radio_group = nullptr;
    }
    widget->setEnabled(!(c.style & kDisabled));
    if (c.style & kHidden) widget->setVisible(false);
    widgets.push_back(widget);
  }
  // This second pass runs after every widget exists, because a buddy can be a later control.
  // widgets[i] belongs to tmpl.controls[i], since each control made exactly one widget.
  for (size_t i = 0; i < widgets.size(); ++i) {
    // Pictures are QLabels with empty text, so they get no buddy.
    if (auto *label = qobject_cast<QLabel *>(widgets[i]); label && !tmpl.controls[i].text.empty())
      label->setBuddy(NextFocusable(widgets, i, dialog));
    // Lowering puts a group box beneath the controls laid over it. This reorders the dialog's
    // children, which DescribeWindow undoes by sorting on the table index.
    if (qobject_cast<QGroupBox *>(widgets[i])) widgets[i]->lower();
  }
  // The dialog's size uses the same fitted units, so it grows with the controls.
  dialog.setFixedSize(units.XToPixels(tmpl.width), units.YToPixels(tmpl.height));
  return units;
}

QWidget *FindControlWidget(const QWidget &dialog, int id) {
  return dialog.findChild<QWidget *>(QString::fromStdString(ControlName(id)));
}

}  // namespace k72::toolwindow
