// The behaviour of the speed test window, without Qt: the settings it starts from and stores,
// the printer, speed, length and ticket type lists, the connection display of its 100 ms timer
// and the start of a test.
//
//   namespace st = k72::speedtest;
//   st::SpeedTestWindow window(view, k72::platform::ApplicationProfilePath("K72SpeedTestTool"));
//   window.Initialise();          // lists filled, stored choices selected
//   window.OnTimer();             // every 100 ms: "CONNECTED" / "DISCONNECTED"
//   window.OnStart();             // stores the settings, runs the test under the progress dialog
//   window.OnDestroy();           // stores the settings
#pragma once

#include <filesystem>
#include <string>

#include "speed_test_settings.h"
#include "speed_test_view.h"

namespace k72::speedtest {

// A status this old or older no longer counts as a connection.
inline constexpr uint32_t kConnectedStatusMaxAgeMs = 10000;

// Whether a printer with this stored status word and age counts as connected: the status is at
// most 10 s old and its power bit (bit 7 of the first status byte) is set.
bool IsConnectedStatus(uint32_t status, uint32_t age_ms);

class SpeedTestWindow {
 public:
  SpeedTestWindow(SpeedTestView &view, std::filesystem::path profile);

  // Reads the stored settings and fills and selects the lists.
  void Initialise();
  // The connection display of the selected printer.
  void OnTimer();
  // A new selection in the printer or speed list.
  void OnSelectionChanged() { ReadControls(); }
  // Reads the controls, stores the settings and runs the test; true when it completed.
  bool OnStart();
  // The window goes: reads the controls and stores the settings.
  void OnDestroy();

  const SpeedTestSettings &settings() const { return settings_; }
  bool connected() const { return connected_; }

 private:
  void ReadControls();
  void Store();

  SpeedTestView &view_;
  std::filesystem::path profile_;
  SpeedTestSettings settings_;
  bool connected_ = false;
};

}  // namespace k72::speedtest
