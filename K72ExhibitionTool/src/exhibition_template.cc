/*
 * Builds the exhibition window's layout once, as control templates in dialog units, in the order
 * they are added: the banner picture with no id, the printer #1 panel, the control pad group and
 * its keys, the printer #2 panel and the Exit button. AddPanel lays out one printer panel from the
 * id set and positions it is given, so both panels share their sizes and differ only in placement
 * and ids. ExhibitionTemplate builds the layout on its first call and returns that same object on
 * every later call.
 */
#include "exhibition_template.h"

#include <string>
#include <vector>

#include "exhibition_view.h"

namespace k72::exhibition {
namespace {

namespace tw = k72::toolwindow;
using tw::ControlKind;
using tw::ControlTemplate;

// Status check box captions, indexed like ids.flags in AddPanel: entry n becomes the caption of
// the check box with id ids.flags[n].
constexpr const char *kFlagTexts[6] = {
    "Temperature alert - printhead temperature >= 70\u00b0C",
    "Printout of last ticket incomplete (last printout lost)",
    "Paper jam while retracting paper",
    "Paper low detected through blackmark",
    "Out of paper detected",
    "Printer power on",
};

// One printer panel: its group, list, information statics and status check boxes.
void AddPanel(std::vector<ControlTemplate> &controls, const PanelIds &ids, const char *title,
              int left, int value_left, int info_top, int status_top, int flag_left) {
  // The panel frame sets no id; only the controls inside it are looked up by id.
  controls.push_back({.kind = ControlKind::kGroupBox,
                      .text = title,
                      .left = left,
                      .top = 50,
                      .width = 209,
                      .height = 175});
  controls.push_back({.id = ids.list,
                      .kind = ControlKind::kDropDownList,
                      .left = left + 5,
                      .top = 62,
                      .width = 199,
                      .height = 129,
                      .style = tw::kSorted});
  controls.push_back({.id = ids.info_group,
                      .kind = ControlKind::kGroupBox,
                      .text = "Information",
                      .left = left + 4,
                      .top = info_top,
                      .width = 200,
                      .height = 58,
                      .style = tw::kDisabled});
  // Each row pairs a caption static with a value static that starts empty; both share the row's
  // top.
  const struct {
    int label, value;
    const char *text;
  } rows[4] = {{ids.active_label, ids.active_value, "Active printer"},
               {ids.spooler_label, ids.spooler_value, "Spooler status"},
               {ids.speed_label, ids.speed_value, "Print speed"},
               {ids.density_label, ids.density_value, "Print denstiy"}};
  for (int row = 0; row < 4; ++row) {
    // Rows are 11 units apart, starting 11 below the group's top: for printer #1 (info_top 78) the
    // tops are 89, 100, 111 and 122.
    const int top = info_top + 11 + 11 * row;
    controls.push_back({.id = rows[row].label,
                        .kind = ControlKind::kStaticText,
                        .text = rows[row].text,
                        .left = left + 12,
                        .top = top,
                        .width = 95,
                        .height = 8,
                        .style = tw::kDisabled});
    controls.push_back({.id = rows[row].value,
                        .kind = ControlKind::kStaticText,
                        .text = "",
                        .left = value_left,
                        .top = top,
                        .width = 88,
                        .height = 8,
                        .style = tw::kDisabled});
  }
  controls.push_back({.id = ids.status_group,
                      .kind = ControlKind::kGroupBox,
                      .text = "Status",
                      .left = left + 4,
                      .top = status_top,
                      .width = 200,
                      .height = 83,
                      .style = tw::kDisabled});
  // Six check boxes are spread over 54 units using integer division, giving offsets 0, 10, 21, 32,
  // 43 and 54; for printer #1 (status_top 137) the tops run from 150 to 204.
  for (int flag = 0; flag < 6; ++flag)
    controls.push_back({.id = ids.flags[flag],
                        .kind = ControlKind::kCheckBox,
                        .text = kFlagTexts[flag],
                        .left = flag_left,
                        .top = status_top + 13 + (54 * flag) / 5,
                        .width = 188,
                        .height = 10,
                        .style = tw::kDisabled});
}

// One pad button: its control id, its position in dialog units and its caption, with lines
// separated by newlines.
struct PadKey {
  int id;
  int left, top;
  const char *text;
};
// The pad has four columns 35 units apart (227 to 332) and rows about 30 apart; the ids follow no
// layout order, so each key names its own id.
constexpr PadKey kPad[] = {
    {1017, 227, 69, "NUM\nVOID\n "},   {1014, 262, 69, "/\nK72\n#1"},
    {1018, 297, 69, "*\nK72\n#2"},     {1019, 332, 69, "BS\nPRINTR\nRESET"},
    {1021, 227, 99, "7\nSPEED\n++"},   {1020, 262, 99, "8\nSPOOLR CLEAR"},
    {1022, 297, 99, "9\nDNSTY\n++"},   {1023, 332, 99, "-\nPAPER\nBWD"},
    {1025, 227, 129, "4\nSPEED\n--"},  {1024, 262, 129, "5\nVOID\n "},
    {1026, 297, 129, "6\nDNSTY\n--"},  {1027, 332, 129, "+\nPAPER\nFWD"},
    {1029, 227, 160, "1\nTICKET\n#1"}, {1028, 262, 160, "2\nTICKET\n#2 "},
    {1030, 297, 160, "3\nTICKET\n#3"}, {1031, 332, 160, "ENTER\n \nFORM\nFEED"},
    {1033, 227, 191, "0\nVOID\n "},    {1032, 262, 191, "000\nVOID\n "},
    {1034, 297, 191, "'\nVOID\n "},
};

tw::DialogTemplate MakeTemplate() {
  tw::DialogTemplate layout{
      .width = 592, .height = 261, .caption = "VOLKENROD - K-72 EXHIBITION TOOL", .controls = {}};
  // Each push below appends, so the order of the pushes is the order of the controls in the
  // template.
  std::vector<ControlTemplate> &controls = layout.controls;
  // The banner is added first and with no id; exhibition_template.h relies on that to name it
  // IDC_STATIC_1.
  controls.push_back(
      {.kind = ControlKind::kPicture, .left = 7, .top = 7, .width = 578, .height = 39});
  AddPanel(controls, kPanels[0], "Printer #1 ", 7, 118, 78, 137, 18);
  controls.push_back({.kind = ControlKind::kGroupBox,
                      .text = "Printer Control Pad",
                      .left = 222,
                      .top = 50,
                      .width = 148,
                      .height = 175});
  // Every key is 33 by 29 except ENTER (1031), which is 60 high and covers both its own row at 160
  // and the row at 191 below it.
  for (const PadKey &key : kPad)
    controls.push_back({.id = key.id,
                        .kind = ControlKind::kPushButton,
                        .text = key.text,
                        .left = key.left,
                        .top = key.top,
                        .width = 33,
                        .height = key.id == 1031 ? 60 : 29});
  AddPanel(controls, kPanels[1], "Printer #2", 376, 488, 77, 136, 387);
  // Exit spans the full width under both panels, from 7 to 585 of the 592-unit dialog.
  controls.push_back({.id = 2,
                      .kind = ControlKind::kDefaultPushButton,
                      .text = "E&xit",
                      .left = 7,
                      .top = 233,
                      .width = 578,
                      .height = 19});
  return layout;
}

}  // namespace

const tw::DialogTemplate &ExhibitionTemplate() {
  // A function-local static is initialized once on the first call, as the language guarantees, and
  // is then shared by every caller.
  static const tw::DialogTemplate kTemplate = MakeTemplate();
  return kTemplate;
}

}  // namespace k72::exhibition
