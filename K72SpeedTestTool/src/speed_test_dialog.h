// The speed test tool's window: the dialog template laid out through the shared window layer,
// forwarding its events to SpeedTestWindow and showing what it asks for.
//
//   SpeedTestDialog dialog(k72::platform::ApplicationProfilePath("K72SpeedTestTool"));
//   dialog.exec();
#pragma once

#include <filesystem>

#include <QDialog>
#include <QTimer>

#include "speed_test_view.h"
#include "speed_test_window.h"

class QComboBox;
class QLabel;

namespace k72::speedtest {

class SpeedTestDialog : public QDialog, public SpeedTestView {
 public:
  explicit SpeedTestDialog(const std::filesystem::path &profile, QWidget *parent = nullptr);
  ~SpeedTestDialog() override;

  SpeedTestWindow &window() { return window_; }

  // SpeedTestView
  void FillList(int list, const std::vector<std::string> &items) override;
  int FindExact(int list, const std::string &text) const override;
  void SelectRow(int list, int row) override;
  int SelectedRow(int list) const override;
  std::string SelectedText(int list) const override;
  void ShowConnection(bool connected) override;
  int32_t RunProgress(const std::string &printer, SpeedTestParameters &parameters) override;
  void Note(const std::string &text) override;

 private:
  QComboBox *List(int list) const;

  SpeedTestWindow window_;
  QLabel *connection_ = nullptr;
  QTimer poll_;
};

}  // namespace k72::speedtest
