/*
 * Deletes the driver's registry key trees depth first. DeleteKeyTree opens a key, deletes its
 * subkeys one at a time and then deletes the key itself. RegistryTask::Execute runs it for each
 * queued path below HKEY_LOCAL_MACHINE and sends every text through the task's Log.
 */
#include "engine/registry_task.h"

#include <memory>

#include "K72Platform/last_error.h"

namespace k72::uninstaller {

namespace kp = k72::platform;

namespace {

void LogKey(std::string_view name, const std::function<void(std::string_view)> &log) {
  log(Format("Key HKLM\\%.*s:\r\nRemoving Key\t\t", static_cast<int>(name.size()), name.data()));
}

}  // namespace

uint32_t DeleteKeyTree(kp::Registry &registry, kp::RegistryKey parent, std::string_view name,
                       const std::function<void(std::string_view)> &log) {
  kp::RegistryKey key;
  if (const uint32_t code = registry.OpenKey(parent, name, &key); code != 0) {
    LogKey(name, log);
    log("done. (not found)\r\n");
    return code;
  }
  // Index 0 is read on each pass because each successful recursive deletion removes that subkey,
  // which brings the next one to the front. A failed deletion returns at once and ends the loop.
  for (;;) {
    std::string subkey;
    if (registry.EnumKey(key, 0, &subkey) != 0 || subkey.size() > kMaxSubkeyName) break;
    if (const uint32_t code = DeleteKeyTree(registry, key, subkey, log); code != 0) return code;
  }
  LogKey(name, log);
  const uint32_t code = registry.DeleteKey(parent, name);
  if (code == 0) {
    log("done.\r\n");
  } else {
    log(Format("failed (Error %d)\r\n", static_cast<int>(code)));
  }
  return code;
}

void RegistryTask::Execute() {
  Begin();
  if (kind_ == kRemoveKeyTrees) {
    Status("Removing registry entries ...");
    uint32_t error = 0;
    std::shared_ptr<kp::Registry> registry = kp::Registry::ForMachine(&error);
    const auto log = [this](std::string_view text) { Log(text); };
    for (const std::string &path : key_paths_) {
      // When the machine's registry cannot be opened, each path is logged with the same "not
      // found" text that an unopenable key gives.
      if (registry) {
        DeleteKeyTree(*registry, kp::kHkeyLocalMachine, path, log);
      } else {
        Log(Format("Key HKLM\\%s:\r\nRemoving Key\t\t", path.c_str()));
        Log("done. (not found)\r\n");
      }
    }
    Status("Registry entries removed.");
  }
  End();
}

}  // namespace k72::uninstaller
