// Runs the built k72 program (K72_CLI_PATH) in the test's environment, K72_MACHINE included,
// and collects its exit status and output.
//
//   RunResult r = RunK72({"printer", "list"}, scratch_dir);
//   EXPECT_EQ(r.status, 0) << r.err;
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline RunResult RunK72(std::vector<std::string> args, const std::filesystem::path &scratch) {
  args.insert(args.begin(), K72_CLI_PATH);
  std::vector<char *> argv;
  for (std::string &arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out = (scratch / "k72.stdout").string();
  const std::string err = (scratch / "k72.stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RunResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  auto read = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  result.out = read(out);
  result.err = read(err);
  return result;
}

// True when text is exactly one line ending in a newline.
inline bool OneLine(const std::string &text) {
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}
