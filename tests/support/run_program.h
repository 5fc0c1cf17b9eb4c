// Runs a program with arguments and collects its exit code, stdout and stderr (for tests of
// the batch tool and the desktop program's start-up).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

inline ProgramResult runProgram(const std::vector<std::string>& argv,
                                const std::string& workingDirectory = "") {
  ProgramResult result;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  // Read both pipes until they close, without letting either fill up.
  fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
  bool outOpen = true, errOpen = true;
  char buffer[4096];
  while (outOpen || errOpen) {
    bool progressed = false;
    for (int which = 0; which < 2; ++which) {
      bool& open = which == 0 ? outOpen : errOpen;
      if (!open) continue;
      const int fd = which == 0 ? outPipe[0] : errPipe[0];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (which == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        progressed = true;
      } else if (n == 0) {
        open = false;
        progressed = true;
      }
    }
    if (!progressed) usleep(1000);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}
