// Version information of a file: its FileVersion note read and split into the texts the
// programs show in their captions.
#include <cstddef>
#include <cstring>
#include <new>

#include "K72Platform/file_version.h"
#include "K72TB.h"
#include "version_text.h"

// The record keeps the layout its callers were built against: texts at fixed offsets.
struct K72VersionInfo {
  char version[6];
  char release[4];
  char unused[2];
  int32_t beta_flag;
  char beta[4];
};
static_assert(sizeof(K72VersionInfo) == 20);
static_assert(offsetof(K72VersionInfo, release) == 6);
static_assert(offsetof(K72VersionInfo, beta_flag) == 12);
static_assert(offsetof(K72VersionInfo, beta) == 16);

extern "C" K72VersionInfo *K72Tb_LvInit(const char *fileName) {
  if (fileName == nullptr) return nullptr;
  try {
    const auto text = k72::platform::ReadFileVersion(fileName);
    if (!text) return nullptr;
    const auto parsed = k72::toolbox::ParseFileVersion(*text);
    if (!parsed) return nullptr;
    auto *info = new (std::nothrow) K72VersionInfo{};
    if (info == nullptr) return nullptr;
    std::memcpy(info->version, parsed->version, sizeof info->version);
    std::memcpy(info->release, parsed->release, sizeof info->release);
    info->beta_flag = parsed->is_beta ? 1 : 0;
    std::memcpy(info->beta, parsed->beta, sizeof info->beta);
    return info;
  } catch (...) {
    return nullptr;
  }
}

extern "C" void K72Tb_LvExit(K72VersionInfo *info) {
  delete info;
}

extern "C" const char *K72Tb_LvGetVersion(const K72VersionInfo *info) {
  return info ? info->version : nullptr;
}
extern "C" const char *K72Tb_LvGetRelease(const K72VersionInfo *info) {
  return info ? info->release : nullptr;
}
extern "C" const char *K72Tb_LvGetBeta(const K72VersionInfo *info) {
  return info ? info->beta : nullptr;
}
extern "C" int32_t K72Tb_LvIsBeta(const K72VersionInfo *info) {
  return info ? info->beta_flag : 0;
}
