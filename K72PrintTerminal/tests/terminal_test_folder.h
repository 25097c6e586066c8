// A temporary folder for the print terminal's tests (profiles, terminal files, print files),
// removed with everything in it when the object goes.
//
//   TerminalTestFolder dir;
//   std::filesystem::path ini = dir / "K72PrintTerminal.ini";
//   dir.Write("ticket.prn", "Hello\n");
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace k72::printterminal::testing {

class TerminalTestFolder {
 public:
  TerminalTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "k72pt-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~TerminalTestFolder() {
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  TerminalTestFolder(const TerminalTestFolder &) = delete;
  TerminalTestFolder &operator=(const TerminalTestFolder &) = delete;

  std::filesystem::path operator/(const std::string &name) const { return root_ / name; }
  const std::filesystem::path &root() const { return root_; }

  std::string Write(const std::string &name, const std::string &bytes) const {
    const std::filesystem::path path = root_ / name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path.string();
  }
  static std::string Read(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

}  // namespace k72::printterminal::testing
