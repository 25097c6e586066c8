// A temporary machine for one test: a fresh folder named by K72_MACHINE while the object
// lives, initialised unless asked not to, removed afterwards.
//
//   TempMachine machine;                       // K72_MACHINE=/tmp/k72-test-XXXXXX, initialised
//   auto reg = k72::platform::Registry::ForMachine();
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "K72Platform/machine.h"

class TempMachine {
 public:
  explicit TempMachine(bool initialise = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "k72-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    if (const char *old = std::getenv("K72_MACHINE")) saved_ = old;
    ::setenv("K72_MACHINE", root_.c_str(), 1);
    if (initialise) {
      k72::platform::MachineStatus made = k72::platform::InitMachine(root_);
      if (!made) ADD_FAILURE() << made.message;
    }
  }
  ~TempMachine() {
    if (saved_) {
      ::setenv("K72_MACHINE", saved_->c_str(), 1);
    } else {
      ::unsetenv("K72_MACHINE");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempMachine(const TempMachine &) = delete;
  TempMachine &operator=(const TempMachine &) = delete;

  const std::filesystem::path &root() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const {
    return k72::platform::MachinePath(root_, relative);
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};
