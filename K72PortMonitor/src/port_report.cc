#include "port_report.h"

#include <chrono>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "log.h"

namespace k72::monitor {

namespace kp = k72::platform;

void PortReport::SetState(const std::string &state) {
  if (state == state_) return;
  state_ = state;
  Write("State", state);
}

void PortReport::SetConnectionError(const std::string &error) {
  if (error == connection_error_) return;
  connection_error_ = error;
  Write("Last Connection Error", error);
}

void PortReport::SetLastJob(const std::string &outcome) {
  Write("Last Job", outcome);
}

void PortReport::Write(std::string_view name, const std::string &text) {
  std::shared_ptr<kp::Registry> reg = kp::Registry::ForMachine();
  uint32_t code = reg ? 0 : kp::kErrorBadDb;
  if (reg) {
    kp::Registry::Transaction tx(*reg);
    kp::RegistryKey key;
    code = reg->CreateKey(kp::kHkeyLocalMachine, std::string(kPortReportKey) + "\\" + port_, &key);
    if (code == 0) code = reg->SetValue(key, name, kp::RegistryValue::String(text));
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    if (code == 0)
      code = reg->SetValue(key, "Updated", kp::RegistryValue::String(std::to_string(now.count())));
    if (code == 0) code = tx.Commit();
  }
  if (code != 0 && !write_failed_) {
    Log("port %s: cannot note '%s' in the registry (%s)", port_.c_str(), text.c_str(),
        ErrorWords(code).c_str());
  }
  write_failed_ = code != 0;
}

}  // namespace k72::monitor
