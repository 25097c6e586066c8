// The application profile of a tool.
#include "K72ToolWindow/app_profile.h"

#include "K72Platform/profile.h"

namespace k72::toolwindow {

namespace kp = k72::platform;

// The profile path is fixed here from the program name. Each read and write below passes that one
// path to the platform profile functions, and the object holds no values of its own.
ApplicationProfile::ApplicationProfile(std::string_view program)
    : path_(kp::ApplicationProfilePath(program)) {}

// Uses file as it stands instead of the program's profile path; FileTag picks the constructor that
// takes a path.
ApplicationProfile ApplicationProfile::AtFile(std::filesystem::path file) {
  return ApplicationProfile(FileTag{}, std::move(file));
}

std::string ApplicationProfile::ReadString(std::string_view section, std::string_view key,
                                           std::string_view default_value) const {
  return kp::ReadProfileString(path_, section, key, default_value);
}

int32_t ApplicationProfile::ReadInt(std::string_view section, std::string_view key,
                                    int32_t default_value) const {
  return kp::GetProfileInt(path_, section, key, default_value);
}

// There is no default here: the platform's optional result is returned unchanged.
std::optional<std::vector<uint8_t>> ApplicationProfile::ReadBinary(std::string_view section,
                                                                   std::string_view key) const {
  return kp::GetProfileBinary(path_, section, key);
}

// Each writer returns the platform call's bool unchanged. The methods are const because they
// change the file, not the object.
bool ApplicationProfile::WriteString(std::string_view section, std::string_view key,
                                     std::string_view value) const {
  return kp::WriteProfileString(path_, section, key, value);
}

bool ApplicationProfile::WriteInt(std::string_view section, std::string_view key,
                                  int32_t value) const {
  return kp::WriteProfileInt(path_, section, key, value);
}

bool ApplicationProfile::WriteBinary(std::string_view section, std::string_view key,
                                     const std::vector<uint8_t> &bytes) const {
  return kp::WriteProfileBinary(path_, section, key, bytes);
}

}  // namespace k72::toolwindow
