// Dialog templates: a window described as a table of controls whose positions are dialog units
// (left, top, width, height) of the template font, built into Qt widgets on a QDialog.
//
//   namespace tw = k72::toolwindow;
//   const tw::DialogTemplate kMain{
//       .width = 475, .height = 238,
//       .caption = "VOLKENROD - K-72 PRINTER DRIVER UNINSTALLER",
//       .controls = {
//           {.kind = tw::ControlKind::kGroupBox, .text = "&Printer Select",
//            .left = 9, .top = 6, .width = 274, .height = 59},
//           {.id = 1023, .kind = tw::ControlKind::kListBox, .left = 15, .top = 18,
//            .width = 259, .height = 42},
//           {.id = 1014, .kind = tw::ControlKind::kPushButton,
//            .text = "Uninstall Selected K72 &Printer Driver", .left = 295, .top = 18,
//            .width = 165, .height = 19, .style = tw::kDisabled},
//       }};
//   QDialog dialog;
//   tw::BuildDialog(dialog, kMain);                      // IDC_1023, IDC_1014, IDC_STATIC_1, ...
//   auto *list = tw::FindControl<QListWidget>(dialog, 1023);
//
// Object names: a control with an id is "IDC_<id>"; one without an id is "IDC_STATIC_<n>", n
// counting the id-less controls of the template from 1 in table order. Texts are used as they
// stand: "&" marks a mnemonic ("&&" shows one ampersand), "\n" breaks a line (buttons and static
// texts show several lines). Every built widget carries its template rectangle as the dynamic
// property "k72DialogUnits" (QRect, dialog units) and its control id as "k72ControlId" (int,
// 0 for none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "K72ToolWindow/dialog_units.h"

class QDialog;
class QWidget;

namespace k72::toolwindow {

enum class ControlKind {
  kPushButton,         // QPushButton
  kDefaultPushButton,  // QPushButton, the dialog's default button (Enter)
  kGroupBox,           // QGroupBox, drawn behind the controls it frames
  kStaticText,         // QLabel; alignment from kAlign* (left when none)
  kEdit,               // QLineEdit, or QPlainTextEdit with kMultiLine
  kCheckBox,           // QCheckBox
  kRadioButton,        // QRadioButton (kGroupStart starts a new exclusive group)
  kDropDownList,       // QComboBox, not editable (kSorted keeps items sorted)
  kComboBox,           // QComboBox, editable (a drop-down with an edit field)
  kListBox,            // QListWidget (kMultiSelect: extended selection; kSorted)
  kProgressBar,        // QProgressBar without text, range 0..100 until set
  kPicture,            // QLabel that shows a pixmap scaled into its rectangle (a frame until set)
  kSpinBox,            // QSpinBox
  kSlider,             // QSlider, horizontal (kVertical for vertical)
};

// Style flags of a control (combine with |).
enum StyleFlags : uint32_t {
  kNoStyle = 0,
  kDisabled = 1u << 0,      // created disabled
  kHidden = 1u << 1,        // created hidden
  kAlignCenter = 1u << 2,   // static text: centred
  kAlignRight = 1u << 3,    // static text: right-aligned
  kMultiLine = 1u << 4,     // edit: several lines
  kReadOnly = 1u << 5,      // edit: read-only
  kPassword = 1u << 6,      // edit: shows bullets
  kVScroll = 1u << 7,       // edit/list: vertical scroll bar always (otherwise as needed/none)
  kNoScroll = 1u << 8,      // multi-line edit: no scroll bars
  kSorted = 1u << 9,        // list box, drop-down: items kept sorted
  kMultiSelect = 1u << 10,  // list box: several items may be selected
  kGroupStart = 1u << 11,   // radio button: first of a new exclusive group
  kSmooth = 1u << 12,       // progress bar: a smooth bar (always smooth in Qt; kept for tables)
  kVertical = 1u << 13,     // slider: vertical
  kSunken = 1u << 14,       // static text/picture: sunken frame
  kNoWordWrap = 1u << 15,   // static text: one line, no wrapping
};

struct ControlTemplate {
  int id = 0;  // 0: no id (named IDC_STATIC_<n>)
  ControlKind kind = ControlKind::kStaticText;
  std::string text;  // UTF-8; "&" mnemonics, "\n" line breaks
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  uint32_t style = kNoStyle;
};

struct DialogTemplate {
  int width = 0;  // client size in dialog units
  int height = 0;
  std::string caption;  // UTF-8 window title
  std::vector<ControlTemplate> controls;
};

// The object name of the control with id: "IDC_<id>".
std::string ControlName(int id);

// Builds every control of tmpl as a child of dialog, in table order (which is also the tab
// order), sets the caption and a fixed client size. Geometry follows the dialog units of the
// application font (dialog_units.h), widened when a text of the template would not fit.
// Returns the dialog units used, so callers can place more widgets the same way.
DialogUnits BuildDialog(QDialog &dialog, const DialogTemplate &tmpl);

// The control with id on dialog, or null when there is none or it is not a T.
QWidget *FindControlWidget(const QWidget &dialog, int id);
template <typename T>
T *FindControl(const QWidget &dialog, int id) {
  return dynamic_cast<T *>(FindControlWidget(dialog, id));
}

}  // namespace k72::toolwindow
