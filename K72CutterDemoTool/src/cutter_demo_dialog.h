// The cutter demo's main window: the dialog template built on the shared window layer, showing
// what CutterDemoWindow decides and passing the buttons, timers and the close box to it.
//
//   CutterDemoDialog dialog;       // profile: the tool's application profile
//   dialog.exec();                 // Exit leaves the settings alone; the close box stores them
#pragma once

#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <map>

#include "cutter_demo_view.h"
#include "cutter_demo_window.h"

class QCloseEvent;

namespace k72::cutterdemo {

class CutterDemoDialog : public QDialog, public CutterDemoView {
 public:
  // profile: the settings file (the tool's application profile when empty).
  explicit CutterDemoDialog(std::filesystem::path profile = {});

  // CutterDemoView
  void SetText(int id, const std::string &text) override;
  std::string Text(int id) const override;
  void SetEnabled(int id, bool enabled) override;
  void SetChecked(int id, bool checked) override;
  bool IsChecked(int id) const override;
  void FillPrinters(const std::vector<std::string> &names) override;
  bool SelectPrinter(const std::string &name) override;
  std::string SelectedPrinter() const override;
  void StartTimer(int timer, uint32_t interval_ms) override;
  void KillTimer(int timer) override;
  void Focus(int id) override;

  CutterDemoWindow &behaviour() { return window_; }

 public:
  // Exit and Escape: the window ends without storing the settings.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  QWidget *Control(int id) const;

  CutterDemoWindow window_;
  std::map<int, QTimer *> timers_;
  bool exiting_ = false;
};

}  // namespace k72::cutterdemo
