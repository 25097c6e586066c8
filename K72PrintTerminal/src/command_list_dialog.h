// The command list editor: the 24 user commands in two edits each (button text and escape
// sequence), built from its template. OK hands every field back; Cancel hands back nothing.
//
//   std::vector<EditedCommand> commands = ...;          // 24 entries
//   CommandListDialog editor(&window, commands);
//   if (editor.exec() == QDialog::Accepted) commands = editor.commands();
#pragma once

#include <QDialog>

#include <vector>

#include "print_terminal_view.h"

namespace k72::printterminal {

class CommandListDialog : public QDialog {
 public:
  CommandListDialog(QWidget *parent, const std::vector<EditedCommand> &commands);

  // The fields' texts as 8-bit bytes, as they were when OK was pressed.
  const std::vector<EditedCommand> &commands() const { return commands_; }

  // OK: takes the fields' texts; a character the code page cannot hold keeps the editor open
  // with a message naming it and the field focused.
  void accept() override;

 private:
  std::vector<EditedCommand> commands_;
};

}  // namespace k72::printterminal
