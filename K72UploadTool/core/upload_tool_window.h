// The upload tool's window behaviour, without Qt: the settings record, the printer and version
// lists, the file buttons' labels, the enabling rules, the status timer and what every button
// does. The dialog forwards its events here and applies the view calls.
//
//   UploadToolWindow window(view, store);
//   window.Open();                        // fills the lists, loads the settings, refreshes
//   every 100 ms: window.OnTimer();
//   on a click:   window.OnButton(1033);  // firmware upload under the progress dialog
//   on close:     window.Close();         // saves the settings
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "upload_tool_settings.h"
#include "upload_tool_view.h"
#include "upload_tool_workers.h"

namespace k72::uploadtool {

// Control ids of the dialog.
enum ControlId : int {
  kIdExit = 2,
  kIdPrinterList = 1000,
  kIdVersionList = 1012,
  kIdStatus = 1022,
  kIdChooseFirmware = 1032,
  kIdUploadFirmware = 1033,
  kIdPrintPrimary = 1035,
  kIdChoosePrimary08x16 = 1036,
  kIdChooseSecondary08x16 = 1037,
  kIdSavePrimary08x16 = 1038,
  kIdSaveSecondary08x16 = 1039,
  kIdPrintSecondary = 1040,
  kIdReset = 1041,
  kIdPrintInfo = 1042,
  kIdSaveFirmware = 1043,
  kIdUploadPrimary08x16 = 1044,
  kIdPrintFirmwareVersion = 1045,
  kIdUploadSecondary08x16 = 1046,
  kIdChoosePrimary12x24 = 1047,
  kIdSavePrimary12x24 = 1048,
  kIdUploadPrimary12x24 = 1049,
  kIdChooseSecondary12x24 = 1050,
  kIdUploadSecondary12x24 = 1051,
  kIdSaveSecondary12x24 = 1052,
  kIdChooseWide = 1058,
  kIdPrintWide24x24 = 1059,
  kIdSaveWide = 1060,
  kIdUploadWide = 1061,
  kIdPrintWide20x20 = 1062,
  kIdUploadBinary = 1065,
  kIdChooseBinary = 1066,
};

// The firmware version list: rows "1.30" ... "3.00 or higher" and their codes.
const std::vector<std::string> &VersionListTexts();
uint16_t VersionCodeOfRow(int row);   // no selection or a row outside 0..5: 3000
int VersionRowOfCode(uint16_t code);  // an unknown code: row 5

// A file button's label: "SELECTED CAPTION\n«path»" or "SELECT CAPTION"; paths of 80 or more
// characters show as "..." and their last 80.
std::string FileButtonLabel(const std::string &caption, const std::string &path);

// What the window needs from the machine; the defaults use the SDK and the file system.
struct UploadToolServices {
  std::function<std::vector<std::string>()> listPrinters;
  // K72Sdk_PmGetPrinterStatus and K72Sdk_GpExpandStatus.
  std::function<uint32_t(const std::string &printer, uint32_t *ageMs)> printerStatus;
  std::function<bool(uint32_t status, uint32_t *word)> expandStatus;
  std::function<bool(const std::string &path)> fileExists;
};
UploadToolServices MachineServices();

class UploadToolWindow {
 public:
  UploadToolWindow(UploadToolView &view, SettingsStore &store,
                   UploadToolServices services = MachineServices());

  void Open();
  // A selection change in the printer or version list.
  void OnListChanged();
  // A tick of the 100 ms status timer.
  void OnTimer();
  // A click on a button (the file, upload, save, print and reset buttons).
  void OnButton(int id);
  // The window closes: the settings are saved.
  void Close();

  const UploadToolSettings &settings() const { return settings_; }
  bool printerConnected() const { return printerConnected_; }
  // The list reading, saving and refreshing steps (public for the dialog's tests).
  void ReadLists();
  bool SaveAll();
  void Refresh();

 private:
  struct FileButton {
    int id;
    FileGroup group;
  };
  void ChooseFile(int id);
  void SaveToBinary(int id);
  void RunUpload(int id);
  void FillPrinterList();
  bool Exists(FileGroup group) const;
  std::string PathOf(FileGroup group) const { return settings_.path(group); }

  UploadToolView &view_;
  SettingsStore &store_;
  UploadToolServices services_;
  UploadToolSettings settings_;
  bool printerConnected_ = false;
  std::array<std::string, kFileGroupCount> captions_;
  std::vector<std::string> printers_;
  // The records the running operation reads; untouched until it returns.
  std::string operationPath_;
  FirmwareUploadParams firmwareParams_{};
  CharsetUploadParams charsetParams_{};
  BinaryUploadParams binaryParams_{};
  CharsetPrintoutParams charsetPrintoutParams_{};
  WidePrintoutParams widePrintoutParams_{};
};

}  // namespace k72::uploadtool
