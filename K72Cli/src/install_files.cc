#include "install_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "K72Platform/file_version.h"
#include "K72SDK.h"
#include "commands.h"

namespace k72::cli {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Failed(const std::string &what, int error) {
  throw CommandError(what + ": " + std::strerror(error));
}

// A temporary name beside target, created empty.
std::string TemporaryBeside(const fs::path &target) {
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) Failed("cannot write in " + target.parent_path().string(), errno);
  ::close(fd);
  return temp;
}

void Commit(const std::string &temp, const fs::path &target) {
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    Failed("cannot write " + target.string(), error);
  }
}

void MakeFolder(const fs::path &target) {
  std::error_code ec;
  if (fs::create_directories(target.parent_path(), ec))
    fs::permissions(target.parent_path(), fs::perms::owner_all, ec);
  if (ec) Failed("cannot create " + target.parent_path().string(), ec.value());
}

bool IsFile(const fs::path &path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

fs::path LoadedFrom(const void *address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code ec;
  const fs::path path = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path() : path;
}

std::optional<fs::path> FindBuilt(std::string_view file_name, std::string_view build_folder) {
  const fs::path here = ProgramFolder();
  const fs::path sdk = LoadedFrom(reinterpret_cast<const void *>(&K72Sdk_GpGetVersion));
  std::vector<fs::path> candidates;
  if (!here.empty()) {
    candidates.push_back(here / file_name);
    candidates.push_back(here.parent_path() / build_folder / file_name);
    candidates.push_back(here.parent_path() / K72_INSTALL_LIBDIR / file_name);
    candidates.push_back(here.parent_path() / "lib" / file_name);
    candidates.push_back(here.parent_path() / "lib64" / file_name);
  }
  if (!sdk.empty()) candidates.push_back(sdk.parent_path() / file_name);
  for (const fs::path &candidate : candidates) {
    std::error_code ec;
    if (IsFile(candidate)) {
      fs::path found = fs::canonical(candidate, ec);
      return ec ? candidate : found;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> FindSource(std::string_view source_relative,
                                   std::string_view installed_relative) {
  std::vector<fs::path> candidates = {fs::path(K72_SOURCE_DIR) / source_relative};
  if (const fs::path here = ProgramFolder(); !here.empty())
    candidates.push_back(here.parent_path() / installed_relative);
  const fs::path sdk = LoadedFrom(reinterpret_cast<const void *>(&K72Sdk_GpGetVersion));
  if (!sdk.empty()) candidates.push_back(sdk.parent_path().parent_path() / installed_relative);
  for (const fs::path &candidate : candidates) {
    if (IsFile(candidate)) return candidate;
  }
  return std::nullopt;
}

void InstallCopy(const fs::path &source, const fs::path &target) {
  MakeFolder(target);
  const std::string temp = TemporaryBeside(target);
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ::unlink(temp.c_str());
    Failed("cannot copy " + source.string() + " to " + target.string(), ec.value());
  }
  struct stat info {};
  if (::stat(source.c_str(), &info) == 0) ::chmod(temp.c_str(), info.st_mode & 0700);
  Commit(temp, target);
}

void InstallText(const fs::path &target, std::string_view text) {
  MakeFolder(target);
  const std::string temp = TemporaryBeside(target);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
      ::unlink(temp.c_str());
      Failed("cannot write " + target.string(), EIO);
    }
  }
  ::chmod(temp.c_str(), 0600);  // a machine is its owner's alone
  Commit(temp, target);
}

void InstallStandIn(const fs::path &target, std::string_view version) {
  MakeFolder(target);
  const std::string temp = TemporaryBeside(target);
  if (!k72::platform::WriteVersionedFile(temp, version)) {
    ::unlink(temp.c_str());
    Failed("cannot write " + target.string(), EIO);
  }
  ::chmod(temp.c_str(), 0600);  // a machine is its owner's alone
  Commit(temp, target);
}

}  // namespace k72::cli
