// The command list editor's fields to and from the user commands.
#include "command_list_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "K72ToolWindow/dialog_template.h"
#include "K72ToolWindow/qt_message_box.h"
#include "cp1252_text.h"
#include "print_terminal_template.h"

namespace k72::printterminal {
namespace {

namespace tw = k72::toolwindow;

// The longest value a terminal file gives back whole.
constexpr int kFieldLimit = 1000;

}  // namespace

// Copies commands, builds the editor from its template, then fills the two edits of each of the
// kUserCommandCount rows with that entry's texts decoded from Windows-1252 bytes. OK and Cancel
// are wired to accept and reject.
CommandListDialog::CommandListDialog(QWidget *parent, const std::vector<EditedCommand> &commands)
    : QDialog(parent), commands_(commands) {
  setObjectName(QStringLiteral("IDD_COMMAND_LIST"));
  tw::BuildDialog(*this, CommandListTemplate());
  // Pads a shorter list with empty entries and cuts a longer one. The loop below then has an entry
  // for every row, and commands() always holds kUserCommandCount entries.
  commands_.resize(kUserCommandCount);
  for (int i = 0; i < kUserCommandCount; ++i) {
    auto *text = tw::FindControl<QLineEdit>(*this, kEditorButtonTextIds[i]);
    auto *command = tw::FindControl<QLineEdit>(*this, kEditorCommandIds[i]);
    for (QLineEdit *field : {text, command}) field->setMaxLength(kFieldLimit);
    text->setText(ScreenText(commands_[size_t(i)].buttonText));
    command->setText(ScreenText(commands_[size_t(i)].command));
    // setText leaves the cursor at the end, so moving it to 0 shows the start of a long escape
    // sequence instead.
    text->setCursorPosition(0);
    command->setCursorPosition(0);
  }
  connect(tw::FindControl<QPushButton>(*this, kIdEditorOk), &QPushButton::clicked, this,
          &CommandListDialog::accept);
  connect(tw::FindControl<QPushButton>(*this, kIdEditorCancel), &QPushButton::clicked, this,
          &CommandListDialog::reject);
}

// Converts every field into a fresh list and stops at the first character the code page refuses.
// The message names its row, column and code point, that field gets focus with its text selected,
// and the editor stays open.
void CommandListDialog::accept() {
  std::vector<EditedCommand> edited(kUserCommandCount);
  for (int i = 0; i < kUserCommandCount; ++i) {
    const struct {
      int id;
      std::string *target;
    } kFields[] = {{kEditorButtonTextIds[i], &edited[size_t(i)].buttonText},
                   {kEditorCommandIds[i], &edited[size_t(i)].command}};
    for (const auto &field : kFields) {
      auto *edit = tw::FindControl<QLineEdit>(*this, field.id);
      QString refused;
      if (!TerminalBytes(edit->text(), *field.target, refused)) {
        // Row and column come from the index as in the editor's labels, e.g. i = 11 gives Row 2 /
        // Col 4. The code point is the first one of refused, in upper-case hex padded to four
        // digits, e.g. U+2192.
        const QString text = QStringLiteral(
                                 "Row %1 / Col %2 holds the character \"%3\" (U+%4), which the "
                                 "printer's code page (Windows-1252) cannot hold.\n\nReplace it, "
                                 "then press Ok again.")
                                 .arg(i / 8 + 1)
                                 .arg(i % 8 + 1)
                                 .arg(refused)
                                 .arg(QString::number(refused.toUcs4().value(0), 16)
                                          .toUpper()
                                          .rightJustified(4, u'0'));
        tw::ShowQtMessageBox(this, text.toStdString(), windowTitle().toStdString(),
                             tw::kMbOk | tw::kMbIconWarning);
        edit->setFocus();
        edit->selectAll();
        return;
      }
    }
  }
  // Only reached when every field converted, so a refused OK leaves commands_ as the constructor
  // set it.
  commands_ = std::move(edited);
  QDialog::accept();
}

}  // namespace k72::printterminal
