// The registry step of a removal: deleting the driver's key trees below HKEY_LOCAL_MACHINE,
// deepest keys first, each deletion logged with the key's own name.
//
//   auto keys = std::make_unique<RegistryTask>(RegistryTask::kRemoveKeyTrees);
//   keys->AddKeyPath("System\\CurrentControlSet\\Control\\Print\\Monitors\\K-72 Print Job Language
//   Monitor"); queue.Enqueue(std::move(keys));
//
// Log of a key with one subkey "Ports" holding "K72-USB001":
//   "Key HKLM\K72-USB001:\r\nRemoving Key\t\t" "done.\r\n"
//   "Key HKLM\Ports:\r\nRemoving Key\t\t" "done.\r\n"
//   "Key HKLM\System\...\K-72 Print Job Language Monitor:\r\nRemoving Key\t\t" "done.\r\n"
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "K72Platform/registry.h"
#include "engine/uninstall_task.h"

namespace k72::uninstaller {

// The longest subkey name that the deletion enumerates (characters, without the NUL).
inline constexpr size_t kMaxSubkeyName = 255;

// Deletes the key name below parent with all its subkeys and returns the registry code (0 for
// success). A key that cannot be opened logs "Key HKLM\%s:\r\nRemoving Key\t\t" and
// "done. (not found)\r\n" and returns the open's code. A subkey that cannot be deleted stops
// the deletion of the keys above it (they stay, and are not logged); its code is returned.
uint32_t DeleteKeyTree(k72::platform::Registry &registry, k72::platform::RegistryKey parent,
                       std::string_view name, const std::function<void(std::string_view)> &log);

class RegistryTask : public UninstallTask {
 public:
  static constexpr int32_t kRemoveKeyTrees = 0;

  explicit RegistryTask(int32_t kind) : kind_(kind) {}

  void AddKeyPath(std::string path) { key_paths_.push_back(std::move(path)); }
  const std::vector<std::string> &key_paths() const { return key_paths_; }

  void Execute() override;

 private:
  std::vector<std::string> key_paths_;
  int32_t kind_;
};

}  // namespace k72::uninstaller
