// The upload tool's window behaviour.
#include "upload_tool_window.h"

#include <algorithm>
#include <filesystem>

#include "K72SDK.h"
#include "K72SDK_cxx.h"
#include "binary_file.h"

namespace k72::uploadtool {
namespace {

// A status older than 10 s counts as disconnected whatever its content.
constexpr uint32_t kFreshStatusMs = 10000;
// Paths of 80 bytes or more are shown as "..." and their last 80 bytes; a 100-byte path loses its
// first 20.
constexpr size_t kShownPathLength = 80;

struct VersionRow {
  const char *text;
  uint16_t code;
};
// Codes stored in the settings record; rows are shown in this order in the version list.
constexpr VersionRow kVersionRows[] = {{"1.30", 1300}, {"1.31", 1310}, {"1.32", 1320},
                                       {"2.00", 2000}, {"2.01", 2010}, {"3.00 or higher", 3000}};
// The "3.00 or higher" row, used for every code not found in the other rows.
constexpr int kDefaultVersionRow = 5;

// The seven file buttons and their groups, in the record's order.
struct FileButtonRow {
  int id;
  FileGroup group;
};
constexpr FileButtonRow kFileButtons[kFileGroupCount] = {
    {kIdChooseFirmware, FileGroup::kFirmware},
    {kIdChoosePrimary08x16, FileGroup::kPrimary08x16},
    {kIdChoosePrimary12x24, FileGroup::kPrimary12x24},
    {kIdChooseSecondary08x16, FileGroup::kSecondary08x16},
    {kIdChooseSecondary12x24, FileGroup::kSecondary12x24},
    {kIdChooseWide, FileGroup::kWideCharset},
    {kIdChooseBinary, FileGroup::kBinary},
};

// Character set buttons: upload, save, the group, slot and font.
struct CharsetButtonRow {
  int upload;
  int save;
  FileGroup group;
  int32_t slot;
  int32_t font;
};
// The slot and font values go into charset upload and save requests; both buttons of a row share
// its group.
constexpr CharsetButtonRow kCharsetButtons[] = {
    {kIdUploadPrimary08x16, kIdSavePrimary08x16, FileGroup::kPrimary08x16, 0, 0},
    {kIdUploadPrimary12x24, kIdSavePrimary12x24, FileGroup::kPrimary12x24, 0, 1},
    {kIdUploadSecondary08x16, kIdSaveSecondary08x16, FileGroup::kSecondary08x16, 1, 0},
    {kIdUploadSecondary12x24, kIdSaveSecondary12x24, FileGroup::kSecondary12x24, 1, 1},
};

// Matches either the upload or the save id; null when the id belongs to no row.
const CharsetButtonRow *CharsetButton(int id) {
  for (const CharsetButtonRow &row : kCharsetButtons)
    if (row.upload == id || row.save == id) return &row;
  return nullptr;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

FileDialogRequest OpenRequest(int id) {
  const Pairs all = {{"All(*.*)", "*.*"}};
  const Pairs bitmap = {{"Windows Bitmap (*.bmp)", "*.bmp"}, {"All(*.*)", "*.*"}};
  // Example: (" PRIMARY", " 08X16") gives the title "SELECT K-72 PRIMARY CHARSET 08X16 FILE ..."
  // and the filter "*.08X16.K72CS", followed by the bitmap and all-files filters.
  const auto charset = [&](const char *slot, const char *font) {
    FileDialogRequest request{std::string("SELECT K-72") + slot + " CHARSET" + font + " FILE ...",
                              {}};
    const std::string size = std::string(font).substr(1);
    request.filters.push_back({"K72 CHARSET (*." + size + ".K72CS)", "*." + size + ".K72CS"});
    request.filters.insert(request.filters.end(), bitmap.begin(), bitmap.end());
    return request;
  };
  switch (id) {
    case kIdChooseFirmware:
      return {"SELECT K-72 FIRMWARE FILE ...", {{"K72 FIRMWARE (*.K72FW)", "*.K72FW"}, all[0]}};
    case kIdChoosePrimary08x16:
      return charset(" PRIMARY", " 08X16");
    case kIdChoosePrimary12x24:
      return charset(" PRIMARY", " 12X24");
    case kIdChooseSecondary08x16:
      return charset(" SECONDARY", " 08X16");
    case kIdChooseSecondary12x24:
      return charset(" SECONDARY", " 12X24");
    case kIdChooseWide:
      return {"SELECT K-72 WIDE CHARACTER SET FILE ...",
              {{"K72 WIDE CHARSET (*.K72WCS)", "*.K72WCS"}, bitmap[0], bitmap[1]}};
    // The binary button, and any id not listed above, gets the binary request.
    default:
      return {"SELECT K-72 BINARY FILE ...", {{"K72 BINARY (*.K72BIN)", "*.K72BIN"}, all[0]}};
  }
}

}  // namespace

const std::vector<std::string> &VersionListTexts() {
  // Built once on first use from the version table, in row order.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (const VersionRow &row : kVersionRows) t.push_back(row.text);
    return t;
  }();
  return texts;
}

uint16_t VersionCodeOfRow(int row) {
  // Out-of-range rows, including -1 for no selection, give 3000.
  return row >= 0 && row < static_cast<int>(std::size(kVersionRows)) ? kVersionRows[row].code
                                                                     : uint16_t{3000};
}

int VersionRowOfCode(uint16_t code) {
  // Only rows 0-4 are searched, so 3000 and any unlisted code, such as 2500, map to row 5.
  for (int row = 0; row < kDefaultVersionRow; ++row)
    if (kVersionRows[row].code == code) return row;
  return kDefaultVersionRow;
}

std::string FileButtonLabel(const std::string &caption, const std::string &path) {
  if (path.empty()) return "SELECT " + caption;
  const std::string shown =
      path.size() >= kShownPathLength ? "..." + path.substr(path.size() - kShownPathLength) : path;
  // The path is framed by the Windows-1252 bytes for « and », on a second line.
  return "SELECTED " + caption + "\n\xAB" + shown + "\xBB";
}

UploadToolServices MachineServices() {
  UploadToolServices services;
  services.listPrinters = [] { return k72::sdk::ListK72Printers(); };
  services.printerStatus = [](const std::string &printer, uint32_t *age) {
    return K72Sdk_PmGetPrinterStatus(printer.c_str(), age);
  };
  services.expandStatus = [](uint32_t status, uint32_t *word) {
    int32_t second = 0;
    // Only the first expanded word is passed back; the second is discarded.
    return K72Sdk_GpExpandStatus(status, word, &second, nullptr, nullptr) != 0;
  };
  services.fileExists = [](const std::string &path) {
    std::error_code error;
    // The error_code overload keeps a bad path from throwing; it then counts as missing.
    return !path.empty() && std::filesystem::exists(path, error);
  };
  return services;
}

UploadToolWindow::UploadToolWindow(UploadToolView &view, SettingsStore &store,
                                   UploadToolServices services)
    : view_(view), store_(store), services_(std::move(services)) {}

void UploadToolWindow::Open() {
  settings_ = UploadToolSettings();
  // Captions are read from the template before Refresh replaces the button texts, since the labels
  // are built from them.
  for (const FileButtonRow &button : kFileButtons)
    captions_[static_cast<size_t>(button.group)] = view_.ControlText(button.id);
  printerConnected_ = false;
  LoadSettings(store_, settings_);
  // Needs the loaded settings, since the stored printer name picks the selected row.
  FillPrinterList();
  view_.SetListItems(kIdVersionList, VersionListTexts());
  view_.SelectListRow(kIdVersionList, VersionRowOfCode(settings_.firmwareVersion()));
  Refresh();
  // ReadLists pulls the selected rows back into the record, so a stored printer that is no longer
  // listed is replaced by the first listed one, or by an empty name when none is listed.
  ReadLists();
  Refresh();
  ReadLists();
  Refresh();
}

void UploadToolWindow::FillPrinterList() {
  printers_ = services_.listPrinters ? services_.listPrinters() : std::vector<std::string>{};
  // stable_sort keeps names the comparator treats as equal in the order they were listed.
  std::stable_sort(printers_.begin(), printers_.end(), k72::sdk::PrinterNameLess);
  view_.SetListItems(kIdPrinterList, printers_);
  // With no printers nothing is selected, and ReadLists then stores an empty name.
  if (printers_.empty()) return;
  int selected = 0;
  const std::string wanted = settings_.printerName();
  for (size_t i = 0; i < printers_.size(); ++i) {
    if (k72::sdk::SamePrinterName(printers_[i], wanted)) {
      selected = static_cast<int>(i);
      break;
    }
  }
  view_.SelectListRow(kIdPrinterList, selected);
}

void UploadToolWindow::ReadLists() {
  settings_.setFirmwareVersion(VersionCodeOfRow(view_.SelectedListRow(kIdVersionList)));
  // Cleared first so that no selection, or a row past the list, leaves an empty name.
  settings_.setPrinterName("");
  const int row = view_.SelectedListRow(kIdPrinterList);
  if (row >= 0 && row < static_cast<int>(printers_.size()))
    settings_.setPrinterName(printers_[row]);
}

bool UploadToolWindow::SaveAll() {
  ReadLists();
  // The record is saved before missing paths are cleared, so the profile keeps them while the
  // window then shows those buttons as unselected.
  const bool saved = SaveSettings(store_, settings_);
  for (const FileButtonRow &button : kFileButtons)
    if (!Exists(button.group)) settings_.setPath(button.group, "");
  return saved;
}

bool UploadToolWindow::Exists(FileGroup group) const {
  const std::string path = PathOf(group);
  // False for an empty path or when no file check service is set.
  return !path.empty() && services_.fileExists && services_.fileExists(path);
}

void UploadToolWindow::Refresh() {
  view_.SelectListRow(kIdVersionList, VersionRowOfCode(settings_.firmwareVersion()));
  for (const FileButtonRow &button : kFileButtons)
    view_.SetControlText(button.id, FileButtonLabel(captions_[static_cast<size_t>(button.group)],
                                                    PathOf(button.group)));
  const bool connected = printerConnected_;
  // Wide character set upload and printout need a version code of 3000 or more.
  const bool wide = settings_.firmwareVersion() >= 3000;
  const auto exists = [this](FileGroup group) { return Exists(group); };

  // Upload buttons need both an existing file and a connected printer; save buttons only need the
  // file.
  view_.EnableControl(kIdUploadFirmware, exists(FileGroup::kFirmware) && connected);
  for (const CharsetButtonRow &row : kCharsetButtons) {
    view_.EnableControl(row.upload, exists(row.group) && connected);
    view_.EnableControl(row.save, exists(row.group));
  }
  view_.EnableControl(kIdUploadBinary, exists(FileGroup::kBinary) && connected);
  view_.EnableControl(kIdUploadWide, wide && exists(FileGroup::kWideCharset) && connected);
  view_.EnableControl(kIdSaveFirmware, exists(FileGroup::kFirmware));
  view_.EnableControl(kIdSaveWide, exists(FileGroup::kWideCharset));
  for (int id :
       {kIdPrintFirmwareVersion, kIdPrintPrimary, kIdPrintSecondary, kIdReset, kIdPrintInfo})
    view_.EnableControl(id, connected);
  view_.EnableControl(kIdPrintWide20x20, wide && connected);
  view_.EnableControl(kIdPrintWide24x24, wide && connected);
  view_.EnableControl(kIdStatus, connected);
  view_.SetControlText(kIdStatus, connected ? "CONNECTED" : "DISCONNECTED");
}

void UploadToolWindow::OnListChanged() {
  ReadLists();
  Refresh();
}

void UploadToolWindow::OnTimer() {
  uint32_t age = 0;
  // Without a status service the status and age stay 0, and the expansion alone decides.
  const uint32_t status =
      services_.printerStatus ? services_.printerStatus(settings_.printerName(), &age) : 0;
  uint32_t word = 0;
  // Connected only with a fresh status, a successful expansion and bit 0x80 set in the expanded
  // word.
  const bool connected = age <= kFreshStatusMs && services_.expandStatus &&
                         services_.expandStatus(status, &word) && (word & 0x80u) != 0;
  // Refresh runs only when the state flips, not on every tick.
  if (connected == printerConnected_) return;
  printerConnected_ = connected;
  Refresh();
}

void UploadToolWindow::Close() {
  // The save result is ignored when the window closes.
  SaveAll();
}

void UploadToolWindow::ChooseFile(int id) {
  // Ids that are not file buttons fall back to the firmware group; OnButton only calls this with
  // file button ids.
  FileGroup group = FileGroup::kFirmware;
  for (const FileButtonRow &button : kFileButtons)
    if (button.id == id) group = button.group;
  std::string path = PathOf(group);
  // Cancelling the dialog leaves the path unchanged and skips the refresh.
  if (!view_.ChooseFile(OpenRequest(id), path)) return;
  if (id == kIdChooseBinary) path = WithBinaryExtension(path);
  settings_.setPath(group, path);
  Refresh();
}

void UploadToolWindow::SaveToBinary(int id) {
  // Saves first, which also clears paths whose files are missing before they are read below.
  SaveAll();
  std::string target = settings_.path(FileGroup::kBinary);
  const FileDialogRequest request{"SELECT K-72 BINARY FILE TO SAVE INTO ...",
                                  {{"K-72 BINARY (*.K72BIN)", "*.K72BIN"}, {"All(*.*)", "*.*"}},
                                  true};
  if (!view_.ChooseFile(request, target)) {
    // Refresh is still needed after a cancel, since SaveAll may have cleared paths.
    Refresh();
    return;
  }
  target = WithBinaryExtension(target);
  settings_.setPath(FileGroup::kBinary, target);
  // Starts as a firmware save with the selected version code; an id that matches no branch keeps
  // that kind with an empty path.
  UploadSource source{UploadKind::kFirmware, settings_.firmwareVersion(), {}};
  if (id == kIdSaveFirmware) {
    source.path = PathOf(FileGroup::kFirmware);
  } else if (id == kIdSaveWide) {
    source.kind = UploadKind::kWideCharset;
    source.path = PathOf(FileGroup::kWideCharset);
  } else if (const CharsetButtonRow *row = CharsetButton(id)) {
    source.kind = UploadKind::kCharset;
    source.path = PathOf(row->group);
    source.slot = row->slot;
    source.font = row->font;
  }
  SaveUploadToBinary(source, target);  // a failure shows nothing: the labels tell what exists
  Refresh();
}

void UploadToolWindow::RunUpload(int id) {
  SaveAll();
  const uint16_t code = settings_.firmwareVersion();
  const std::string printer = settings_.printerName();
  K72Tb2Worker worker = nullptr;
  void *parameters = nullptr;
  if (id == kIdUploadFirmware || id == kIdUploadWide) {
    // The parameter structs hold operationPath_.c_str(), so operationPath_ must stay unchanged
    // while the operation runs; both live in the window.
    operationPath_ =
        PathOf(id == kIdUploadFirmware ? FileGroup::kFirmware : FileGroup::kWideCharset);
    firmwareParams_ = {code, operationPath_.c_str()};
    worker = id == kIdUploadFirmware ? FirmwareUploadWorker : WideCharsetUploadWorker;
    parameters = &firmwareParams_;
  } else if (id == kIdUploadBinary) {
    operationPath_ = PathOf(FileGroup::kBinary);
    binaryParams_ = {operationPath_.c_str()};
    worker = BinaryUploadWorker;
    parameters = &binaryParams_;
  } else if (const CharsetButtonRow *row = CharsetButton(id)) {
    operationPath_ = PathOf(row->group);
    charsetParams_ = {code, operationPath_.c_str(), row->slot, row->font};
    worker = CharsetUploadWorker;
    parameters = &charsetParams_;
  } else if (id == kIdPrintPrimary || id == kIdPrintSecondary) {
    charsetPrintoutParams_ = {id == kIdPrintPrimary ? 0 : 1};
    worker = PrintCharsetWorker;
    parameters = &charsetPrintoutParams_;
  } else if (id == kIdPrintWide20x20 || id == kIdPrintWide24x24) {
    // The 20x20 button passes 3 and the 24x24 button 1 as the first field; the other two fields
    // are the same for both.
    widePrintoutParams_ = {id == kIdPrintWide20x20 ? 3 : 1, 0, 1};
    worker = PrintWideCharsetWorker;
    parameters = &widePrintoutParams_;
  } else if (id == kIdReset) {
    // Reset, info and firmware version printouts run with null parameters.
    worker = ResetWorker;
  } else if (id == kIdPrintInfo) {
    worker = PrintInfoWorker;
  } else if (id == kIdPrintFirmwareVersion) {
    worker = PrintFirmwareVersionWorker;
  }
  // An id that matched no branch leaves worker null, and nothing runs.
  if (worker != nullptr) view_.RunOperation(worker, printer, parameters);
}

void UploadToolWindow::OnButton(int id) {
  // File buttons are matched first, then the save buttons; every other id goes to RunUpload, which
  // ignores ids it does not know.
  for (const FileButtonRow &button : kFileButtons)
    if (button.id == id) return ChooseFile(id);
  switch (id) {
    case kIdSaveFirmware:
    case kIdSavePrimary08x16:
    case kIdSavePrimary12x24:
    case kIdSaveSecondary08x16:
    case kIdSaveSecondary12x24:
    case kIdSaveWide:
      return SaveToBinary(id);
    default:
      return RunUpload(id);
  }
}

}  // namespace k72::uploadtool
