// The K72VirtualPrinter program as a child process of a test: started with arguments, its
// standard output on a pipe for the test to read and, when asked, its standard input on another
// for the test to write; killed when the object goes unless Wait() saw it end.
//
//   ProgramProcess program(K72_VIRTUAL_PRINTER_PROGRAM, {"--listen", "tcp:127.0.0.1:0"});
//   ... read program.output() up to "ready" ...
//   program.Signal(SIGTERM);
//   EXPECT_EQ(program.Wait(), 0);
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace k72::vprinter::testing {

class ProgramProcess {
 public:
  enum class Input { kNone, kPipe };

  ProgramProcess(const char *program, std::vector<std::string> args, Input input = Input::kNone) {
    int in[2] = {-1, -1}, out[2];
    if (input == Input::kPipe) {
      EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    }
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      if (input == Input::kPipe) dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      std::vector<char *> argv{const_cast<char *>(program)};
      for (std::string &arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (input == Input::kPipe) {
      close(in[0]);
      input_ = in[1];
    }
    close(out[1]);
    output_ = out[0];
  }
  ~ProgramProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    close(output_);
  }
  ProgramProcess(const ProgramProcess &) = delete;
  ProgramProcess &operator=(const ProgramProcess &) = delete;

  // The read end of the program's standard output.
  int output() const { return output_; }
  // The write end of the program's standard input; -1 when it has none.
  int input() const { return input_; }

  // Waits for the program to end; its exit code, or -1.
  int Wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int number) { kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace k72::vprinter::testing
