// What the upload tool's behaviour asks of its window. The Qt dialog implements it; tests use a
// fake. Texts are 8-bit (Windows-1252 for « and », the file system's bytes for paths).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "K72TB2.h"

namespace k72::uploadtool {

// A file dialog: title, description and pattern pairs, open (existing file) or save.
struct FileDialogRequest {
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;
  bool save = false;
};

class UploadToolView {
 public:
  virtual ~UploadToolView() = default;

  // The text a control has in the dialog template (the file buttons' captions are read once).
  virtual std::string ControlText(int id) = 0;
  virtual void SetControlText(int id, const std::string &text) = 0;
  virtual void EnableControl(int id, bool enabled) = 0;
  // Fills list id (1000 printers, 1012 versions) with items in this order; no selection.
  virtual void SetListItems(int id, const std::vector<std::string> &items) = 0;
  virtual void SelectListRow(int id, int row) = 0;  // -1: none
  virtual int SelectedListRow(int id) = 0;          // -1: none
  // Shows the file dialog with path as the initial name; true with path set when chosen.
  virtual bool ChooseFile(const FileDialogRequest &request, std::string &path) = 0;
  // Runs a printer operation under the progress dialog owned by the window
  // (K72Tb2_DioDoDialogIo); returns its result.
  virtual int32_t RunOperation(K72Tb2Worker worker, const std::string &printerName,
                               void *parameters) = 0;
};

}  // namespace k72::uploadtool
