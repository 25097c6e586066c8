// The exhibition's main window: the dialog template on the shared window layer, showing what
// ExhibitionWindow decides. The pad buttons and the keypad reach the same actions: while the
// window or one of its children has the focus, an application-wide key filter hands every key
// going down to the behaviour and swallows the keys it takes.
//
//   ExhibitionDialog dialog(program_folder);   // the folder that holds the ticket files
//   dialog.exec();
#pragma once

#include <QDialog>
#include <QTimer>
#include <filesystem>

#include "exhibition_view.h"
#include "exhibition_window.h"

namespace k72::exhibition {

class ExhibitionDialog : public QDialog, public ExhibitionView {
 public:
  explicit ExhibitionDialog(std::filesystem::path ticket_folder);
  ~ExhibitionDialog() override;

  // ExhibitionView
  void SetText(int id, const std::string &text) override;
  void SetEnabled(int id, bool enabled) override;
  void SetChecked(int id, bool checked) override;
  void FillList(int id, const std::vector<std::string> &names, bool select_last) override;
  std::string SelectedEntry(int id) const override;
  void StartTimer(int timer, uint32_t interval_ms) override;

  ExhibitionWindow &behaviour() { return window_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget *Control(int id) const;

  ExhibitionWindow window_;
  QTimer status_timer_;
};

// The virtual-key code of a Qt key event (keypad keys by their keypad codes); 0 for keys
// without one.
int VirtualKeyFor(int qt_key, bool keypad);

}  // namespace k72::exhibition
