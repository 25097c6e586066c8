// What the machine and the local spooler need of the registry's storage beyond its public API.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "K72Platform/registry.h"

namespace k72::platform::detail {

// Lays down the tables of schema kMachineSchemaVersion in file (created when missing) and the
// two root keys. Safe on a current file: nothing stored is changed. A damaged file, one that is
// not ours, or one of another schema gives kErrorBadDb and is left as it is.
uint32_t InitRegistryFile(const std::filesystem::path &file);

// Drops this process's cached connection to the registry of root (after the file was made).
void ForgetRegistry(const std::filesystem::path &root);

// The row id of key's parent (0 for a root), or an error code.
uint32_t ParentOf(Registry &registry, RegistryKey key, RegistryKey *parent);

}  // namespace k72::platform::detail
