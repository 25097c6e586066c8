// Files for tests on a machine: write and read whole files, a snapshot of a folder tree to
// compare before and after, and another process that keeps a file open through the platform
// (the way a loaded driver component keeps its file busy).
//
//   Touch(machine / "WINDOWS/system32/K72TB.dll");
//   const FileTree before = SnapshotTree(machine.root());
//   FileHolder holder(machine / "WINDOWS/system32/K72TB.dll");
//   EXPECT_FALSE(k72::platform::DeleteFile("C:\\WINDOWS\\system32\\K72TB.dll"));
//   holder.Release();
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "K72Platform/files.h"
#include "test_processes.h"

// Writes text as the whole file, making its folders first.
inline void Touch(const std::filesystem::path &path, const std::string &text = "x") {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The whole file; empty when there is none.
inline std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below a folder by its path relative to that folder: a file's contents, or
// "<folder>" for a folder.
using FileTree = std::map<std::string, std::string>;

// The tree below root; entries whose relative path leave_out() accepts are not in it.
inline FileTree SnapshotTree(const std::filesystem::path &root,
                             const std::function<bool(const std::string &)> &leave_out = {}) {
  FileTree tree;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    if (leave_out && leave_out(name)) continue;
    tree[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
  }
  return tree;
}

// Another process that keeps path open for reading through the platform until Release() or the
// end of the object. A file it could not open is a test failure.
class FileHolder {
 public:
  explicit FileHolder(const std::filesystem::path &path)
      : process_([&path](const HoldingProcess::Held &held) {
          k72::platform::File file =
              k72::platform::File::Open(path.string(), k72::platform::FileAccess::kRead,
                                        k72::platform::FileDisposition::kOpenExisting);
          held(file.valid());
        }) {
    if (!process_.holding()) ADD_FAILURE() << "holder could not open " << path;
  }

  bool holding() const { return process_.holding(); }
  void Release() { process_.Release(); }

 private:
  HoldingProcess process_;
};
