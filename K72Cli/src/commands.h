// The k72 command's sub-command groups. Each group lives in its own source file and adds its
// sub-commands to the application; main() only wires the groups together.
#pragma once

#include <CLI/CLI.hpp>

namespace k72::cli {

// Thrown by a command's callback for a failure the user must see: main() prints
// "k72: <message>" on standard error and exits with status 1.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace k72::cli
