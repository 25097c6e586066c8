/*
 * Describes the print terminal's two dialogs as lists of controls, each with an id, kind, text,
 * style and position in dialog units. The main window has its printer, terminal and user-command
 * frames over a row of six buttons. The command list editor has three framed rows of eight
 * labelled edit pairs. Repeated controls take their positions from their index, so grid button i
 * and editor entry i both stand at row i / 8 and column i % 8. Each template is built once, on the
 * first call to its accessor, and every dialog built later gets the same object.
 */
#include "print_terminal_template.h"

#include <string>

#include "print_terminal_view.h"

namespace k72::printterminal {
namespace {

namespace tw = k72::toolwindow;
using tw::ControlKind;

// Main window geometry (dialog units): three frames over the full width, the six file and
// window buttons under them.
constexpr int kMainWidth = 600;
constexpr int kFrameLeft = 7;
// 586 units, leaving 7 at each side of the 600-wide window.
constexpr int kFrameWidth = kMainWidth - 2 * kFrameLeft;
constexpr int kInnerLeft = 14;
// 572 units: the inner controls run from 14 to 586, 7 inside each frame edge.
constexpr int kInnerWidth = kFrameWidth - 2 * (kInnerLeft - kFrameLeft);
constexpr int kGridTop = 249;
// The steps exceed the button sizes by 4 across and 3 down, and the eighth column ends at 14 + 7 *
// 72 + 68 = 586, the inner right edge.
constexpr int kGridColumnStep = 72;
constexpr int kGridButtonWidth = 68;
constexpr int kGridRowStep = 27;
constexpr int kGridButtonHeight = 24;
// Bottom buttons 18 high end at 355, inside the 362-high window.
constexpr int kBottomTop = 337;

tw::DialogTemplate MakeMainTemplate() {
  tw::DialogTemplate t{
      .width = kMainWidth, .height = 362, .caption = "VOLKENROD - K-72 PRINT TERMINAL"};
  auto add = [&t](tw::ControlTemplate control) { t.controls.push_back(std::move(control)); };

  add({.kind = ControlKind::kGroupBox,
       .text = "Printer Selection",
       .left = kFrameLeft,
       .top = 7,
       .width = kFrameWidth,
       .height = 32});
  add({.id = kIdPrinterList,
       .kind = ControlKind::kDropDownList,
       .left = kInnerLeft,
       .top = 19,
       .width = 250,
       .height = 120});
  add({.id = kIdConnect,
       .kind = ControlKind::kPushButton,
       .text = "PRINTER IS DISCONNECTED => SELECT TO CONNECT PRINTER",
       .left = 272,
       .top = 18,
       .width = 314,
       .height = 15});

  add({.kind = ControlKind::kGroupBox,
       .text = "Print Terminal",
       .left = kFrameLeft,
       .top = 43,
       .width = kFrameWidth,
       .height = 190});
  add({.id = kIdLog,
       .kind = ControlKind::kEdit,
       .left = kInnerLeft,
       .top = 55,
       .width = kInnerWidth,
       .height = 150,
       .style = tw::kMultiLine | tw::kReadOnly | tw::kVScroll});
  add({.id = kIdCommandLine,
       .kind = ControlKind::kComboBox,
       .left = kInnerLeft,
       .top = 211,
       .width = 452,
       .height = 120});
  add({.id = kIdSend,
       .kind = ControlKind::kDefaultPushButton,
       .text = "SEND",
       .left = 472,
       .top = 210,
       .width = 55,
       .height = 15});
  add({.id = kIdClear,
       .kind = ControlKind::kPushButton,
       .text = "CLEAR",
       .left = 531,
       .top = 210,
       .width = 55,
       .height = 15});

  add({.kind = ControlKind::kGroupBox,
       .text = "User Defined Commands ",
       .left = kFrameLeft,
       .top = 237,
       .width = kFrameWidth,
       .height = 94});
  // Button i sits at column i % 8 and row i / 8. For example, i = 11 gives left 14 + 3 * 72 = 230
  // and top 249 + 27 = 276. The third row ends at 327, inside the frame's bottom at 331.
  for (int i = 0; i < kUserCommandCount; ++i)
    add({.id = kGridButtonIds[i],
         .kind = ControlKind::kPushButton,
         .text = "<undefined>",
         .left = kInnerLeft + (i % 8) * kGridColumnStep,
         .top = kGridTop + (i / 8) * kGridRowStep,
         .width = kGridButtonWidth,
         .height = kGridButtonHeight});

  struct Bottom {
    int id;
    const char *text;
  };
  constexpr Bottom kBottom[] = {
      {kIdLoadFromFile, "&Load from File"},  {kIdSaveToFile, "Sa&ve to File"},
      {kIdSoftReset, "Soft Rese&t Printer"}, {kIdSendFile, "&Send File to Printer"},
      {kIdEditCommands, "Edit &Commands"},   {kIdExit, "E&xit"}};
  // Six buttons 91 wide and 99 apart: the last spans 502 to 593, the frame's right edge.
  for (int i = 0; i < 6; ++i)
    add({.id = kBottom[i].id,
         .kind = ControlKind::kPushButton,
         .text = kBottom[i].text,
         .left = kFrameLeft + i * 99,
         .top = kBottomTop,
         .width = 91,
         .height = 18});
  return t;
}

// Editor geometry: a heading line, then one frame per grid row with its eight columns.
constexpr int kEditorWidth = 430;
constexpr int kLabelLeft = 14;
constexpr int kButtonTextLeft = 66;
constexpr int kButtonTextWidth = 114;
constexpr int kCommandLeft = 186;
constexpr int kCommandWidth = 230;
constexpr int kEditorFrameTop = 17;
// Frames are 4 units shorter than their step, with tops at 17, 129 and 241. The last ends at 349,
// above the buttons at 355.
constexpr int kEditorFrameStep = 112;
constexpr int kEditorRowStep = 12;

tw::DialogTemplate MakeCommandListTemplate() {
  tw::DialogTemplate t{.width = kEditorWidth,
                       .height = 377,
                       .caption = "VOLKENROD - K-72 PRINT TERMINAL - COMMAND LIST"};
  auto add = [&t](tw::ControlTemplate control) { t.controls.push_back(std::move(control)); };

  add({.kind = ControlKind::kStaticText,
       .text = "Button Text",
       .left = kButtonTextLeft,
       .top = 7,
       .width = kButtonTextWidth,
       .height = 8});
  add({.kind = ControlKind::kStaticText,
       .text = "Escape Sequence",
       .left = kCommandLeft,
       .top = 7,
       .width = kCommandWidth,
       .height = 8});
  for (int row = 0; row < 3; ++row) {
    const int frame_top = kEditorFrameTop + row * kEditorFrameStep;
    add({.kind = ControlKind::kGroupBox,
         .left = 7,
         .top = frame_top,
         .width = kEditorWidth - 14,
         .height = kEditorFrameStep - 4});
    for (int column = 0; column < 8; ++column) {
      // index matches the main grid's i, so row and column here name the same button as there and
      // as the editor's refusal message.
      const int index = row * 8 + column;
      const int top = frame_top + 9 + column * kEditorRowStep;
      // Set 2 units below its edits' top and 48 units wide, 4 short of the button-text column.
      add({.kind = ControlKind::kStaticText,
           .text = "Row " + std::to_string(row + 1) + " / Col " + std::to_string(column + 1),
           .left = kLabelLeft,
           .top = top + 2,
           .width = kButtonTextLeft - kLabelLeft - 4,
           .height = 8,
           .style = tw::kNoWordWrap});
      add({.id = kEditorButtonTextIds[index],
           .kind = ControlKind::kEdit,
           .left = kButtonTextLeft,
           .top = top,
           .width = kButtonTextWidth,
           .height = 11});
      add({.id = kEditorCommandIds[index],
           .kind = ControlKind::kEdit,
           .left = kCommandLeft,
           .top = top,
           .width = kCommandWidth,
           .height = 11});
    }
  }
  add({.id = kIdEditorCancel,
       .kind = ControlKind::kPushButton,
       .text = "&Cancel",
       .left = 256,
       .top = 355,
       .width = 80,
       .height = 16});
  // OK ends at 343 + 80 = 423, 7 units inside the 430-wide editor.
  add({.id = kIdEditorOk,
       .kind = ControlKind::kDefaultPushButton,
       .text = "O&k",
       .left = 343,
       .top = 355,
       .width = 80,
       .height = 16});
  return t;
}

}  // namespace

const tw::DialogTemplate &PrintTerminalTemplate() {
  // A function-local static, built on the first call with C++'s thread-safe initialisation and
  // alive until the program ends.
  static const tw::DialogTemplate kTemplate = MakeMainTemplate();
  return kTemplate;
}

const tw::DialogTemplate &CommandListTemplate() {
  static const tw::DialogTemplate kTemplate = MakeCommandListTemplate();
  return kTemplate;
}

}  // namespace k72::printterminal
