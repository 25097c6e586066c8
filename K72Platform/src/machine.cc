#include "K72Platform/machine.h"

#include <cstdlib>

namespace k72::platform {
namespace {
const char *NonEmptyEnv(const char *name) {
  const char *value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}
}  // namespace

std::filesystem::path MachineRoot() {
  if (const char *machine = NonEmptyEnv("K72_MACHINE")) return machine;
  if (const char *state = NonEmptyEnv("XDG_STATE_HOME")) return std::filesystem::path(state) / "k72/machine";
  const char *home = NonEmptyEnv("HOME");
  return std::filesystem::path(home ? home : "/") / ".local/state/k72/machine";
}

}  // namespace k72::platform
