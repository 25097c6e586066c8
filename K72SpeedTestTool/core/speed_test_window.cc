/*
 * Holds the speed test window's behaviour apart from its toolkit, with settings_ as the state its
 * handlers share. Initialise reads the stored record, fills and selects the lists, and then reads
 * the selections back, so settings_ always matches what the lists show. OnTimer polls the selected
 * printer's status for the connection display. OnStart and OnDestroy read the controls before
 * storing, so the stored record is the window's current choice, and OnStart then runs the test
 * under the progress dialog.
 */
#include "speed_test_window.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/profile.h"
#include "K72SDK.h"
#include "K72SDK_cxx.h"

namespace k72::speedtest {
namespace {

// Bit of the expanded whole status word that the connection display requires to be set.
constexpr uint32_t kPowerOnBit = 0x80;

std::vector<std::string> K72PrinterNames() {
  std::vector<std::string> names = k72::sdk::ListK72Printers();
  // The printer list is sorted, without regard to case.
  std::stable_sort(names.begin(), names.end(), k72::sdk::PrinterNameLess);
  return names;
}

std::vector<std::string> Texts(const std::vector<int32_t> &values, std::string (*text)(int32_t)) {
  std::vector<std::string> items;
  for (const int32_t value : values) items.push_back(text(value));
  return items;
}

}  // namespace

bool IsConnectedStatus(uint32_t status, uint32_t age_ms) {
  // A status older than kConnectedStatusMaxAgeMs counts as disconnected whatever its bits, as does
  // one the SDK cannot expand (return 0).
  if (age_ms > kConnectedStatusMaxAgeMs) return false;
  uint32_t whole = 0;
  if (K72Sdk_GpExpandStatus(status, &whole, nullptr, nullptr, nullptr) == 0) return false;
  return (whole & kPowerOnBit) != 0;
}

SpeedTestWindow::SpeedTestWindow(SpeedTestView &view, std::filesystem::path profile)
    : view_(view), profile_(std::move(profile)) {}

void SpeedTestWindow::Initialise() {
  // Reset first, so a repeated Initialise starts from the defaults.
  settings_ = SpeedTestSettings{};
  connected_ = false;

  // No stored value gives the defaults silently; a value of the wrong length gives the defaults
  // with a note.
  if (const auto stored =
          k72::platform::GetProfileBinary(profile_, kSettingsSection, kSettingsKey)) {
    if (const auto decoded = DecodeSettingsRecord(*stored)) {
      settings_ = *decoded;
    } else {
      view_.Note("The stored settings (" + std::string(kSettingsSection) + "/" + kSettingsKey +
                 " in " + profile_.string() + ") are " + std::to_string(stored->size()) +
                 " bytes long, not " + std::to_string(kSettingsRecordBytes) +
                 ": the defaults are used.");
    }
  }

  const std::vector<std::string> printers = K72PrinterNames();
  // With no printers the list is left unfilled and unselected, and ReadControls then reads an
  // empty printer name.
  if (!printers.empty()) {
    view_.FillList(kPrinterList, printers);
    const int row = view_.FindExact(kPrinterList, settings_.printer);
    // A stored name not in the list, or an empty one, selects the first printer.
    view_.SelectRow(kPrinterList, row >= 0 ? row : 0);
  }
  view_.FillList(kSpeedList, Texts(SpeedChoices(), SpeedItemText));
  // A stored 165 selects "170"; anything above 240 selects nothing, and ReadControls then falls
  // back to 160.
  view_.SelectRow(kSpeedList, SelectionFor(SpeedChoices(), settings_.speed));
  view_.FillList(kLengthList, Texts(LengthChoices(), LengthItemText));
  view_.SelectRow(kLengthList, SelectionFor(LengthChoices(), settings_.length));
  view_.FillList(kTicketTypeList,
                 std::vector<std::string>(kTicketTypeNames.begin(), kTicketTypeNames.end()));
  // The type number is used as the row; one out of range selects nothing and is read back as 0.
  view_.SelectRow(kTicketTypeList, settings_.ticket_type);
  // Brings settings_ in line with the lists, so a stored 165 becomes 170 here.
  ReadControls();
}

void SpeedTestWindow::ReadControls() {
  settings_.speed = kDefaultSpeed;
  if (view_.SelectedRow(kSpeedList) >= 0)
    settings_.speed = LeadingNumber(view_.SelectedText(kSpeedList), kDefaultSpeed);
  settings_.length = kDefaultLength;
  if (view_.SelectedRow(kLengthList) >= 0)
    settings_.length = LeadingNumber(view_.SelectedText(kLengthList), kDefaultLength);
  settings_.ticket_type = kDefaultTicketType;
  // Rows are filled in kTicketTypeNames order, so the row index is the type number.
  if (const int row = view_.SelectedRow(kTicketTypeList); row >= 0) settings_.ticket_type = row;
  settings_.printer.clear();
  if (view_.SelectedRow(kPrinterList) >= 0) settings_.printer = view_.SelectedText(kPrinterList);
}

void SpeedTestWindow::Store() {
  // A failed store is only noted; OnStart goes on with the run regardless.
  if (!StoreSettings(profile_, settings_))
    view_.Note("The settings could not be stored in " + profile_.string() + " (error " +
               std::to_string(k72::platform::LastError()) + ").");
}

void SpeedTestWindow::OnTimer() {
  bool connected = false;
  // With no printer selected the window shows disconnected.
  if (view_.SelectedRow(kPrinterList) >= 0) {
    const std::string printer = view_.SelectedText(kPrinterList);
    uint32_t age = 0;
    const uint32_t status = K72Sdk_PmGetPrinterStatus(printer.c_str(), &age);
    connected = IsConnectedStatus(status, age);
  }
  connected_ = connected;
  view_.ShowConnection(connected);
}

bool SpeedTestWindow::OnStart() {
  ReadControls();
  Store();
  // A local copy, so a speed the run writes back does not reach settings_, which was stored before
  // the run.
  SpeedTestParameters parameters{settings_.speed, settings_.length, settings_.ticket_type};
  return view_.RunProgress(settings_.printer, parameters) == 1;
}

void SpeedTestWindow::OnDestroy() {
  // The choices on the lists when the window closes become the stored settings.
  ReadControls();
  Store();
}

}  // namespace k72::speedtest
