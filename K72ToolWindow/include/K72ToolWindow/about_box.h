// The about box every tool has, and the ways a person opens it: the window's context menu
// (right click on the window background) with the tool's "Info on ..." item, and F1.
//
//   namespace tw = k72::toolwindow;
//   const tw::AboutBoxDescription kAbout{
//       .caption = "Info on K-72 PRINTER DRIVER UNINSTALLER",
//       .text = "K-72 PRINTER DRIVER\nUNINSTALLER\nRelease 1 - Version 1.00\n2007 January 31"};
//   tw::AttachAboutBox(dialog, kAbout, "Inf&o on K-72 PRINTER DRIVER UNINSTALLER");
//
// The box (197 x 175 dialog units, object name "IDD_ABOUTBOX") shows a frame with the window
// icon at its left and right top corners, the centred text, the maker's name as a logo line and
// the optional maker lines, and one OK button (object name "IDOK") that closes it.
#pragma once

#include <memory>
#include <string>

#include <QIcon>

class QAction;
class QDialog;
class QWidget;

namespace k72::toolwindow {

struct AboutBoxDescription {
  std::string caption;      // window title
  std::string text;         // centred, lines separated by "\n"
  std::string maker_lines;  // optional block under the logo, lines separated by "\n"
  QIcon icon;               // null: the application's window icon
};

// The about box as a modal dialog owned by parent, not shown yet.
std::unique_ptr<QDialog> MakeAboutBox(QWidget *parent, const AboutBoxDescription &about);

// Shows the about box modally and returns when it is closed.
void ShowAboutBox(QWidget *parent, const AboutBoxDescription &about);

// Adds to window a context-menu action with menu_text ("&" mnemonic kept) and the shortcut F1,
// both opening the about box. Returns the action (owned by window; object name "IDM_ABOUTBOX").
QAction *AttachAboutBox(QWidget &window, const AboutBoxDescription &about,
                        const std::string &menu_text);

}  // namespace k72::toolwindow
