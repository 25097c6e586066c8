// The upload tool's window: the dialog built from its template, a thin view of the behaviour
// class UploadToolWindow (core/). It forwards clicks, list changes, the 100 ms timer and the
// closing, and applies what the behaviour asks.
//
//   UploadToolDialog dialog;          // profile: the tool's application profile
//   dialog.exec();
#pragma once

#include <QDialog>

#include <filesystem>
#include <map>
#include <memory>

#include "upload_tool_settings.h"
#include "upload_tool_view.h"
#include "upload_tool_window.h"

class QTimer;

namespace k72::uploadtool {

inline constexpr const char *kProgramName = "K72UploadTool";

class UploadToolDialog : public QDialog, public UploadToolView {
 public:
  // profile: the settings file; empty for the tool's application profile.
  explicit UploadToolDialog(std::filesystem::path profile = {});
  ~UploadToolDialog() override;

  UploadToolWindow &window() { return *window_; }

  // UploadToolView
  std::string ControlText(int id) override;
  void SetControlText(int id, const std::string &text) override;
  void EnableControl(int id, bool enabled) override;
  void SetListItems(int id, const std::vector<std::string> &items) override;
  void SelectListRow(int id, int row) override;
  int SelectedListRow(int id) override;
  bool ChooseFile(const FileDialogRequest &request, std::string &path) override;
  int32_t RunOperation(K72Tb2Worker worker, const std::string &printerName,
                       void *parameters) override;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void FitFileButtonText(int id);

  std::unique_ptr<ProfileSettingsStore> store_;
  std::unique_ptr<UploadToolWindow> window_;
  QTimer *timer_ = nullptr;
  std::map<int, std::string> fileLabels_;  // the full labels of the file buttons
};

}  // namespace k72::uploadtool
