// Runs a program with arguments and collects its exit code, stdout and stderr (for tests of
// the batch tool and the desktop program's start-up). RunningProgram starts one and reads
// its stderr while it runs, for tests that act while the program waits or works.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::string workingDirectory;
  unsigned timeoutSeconds = 0;           // ended by SIGALRM after that long (0: no limit)
  int user = -1;                         // user and group id to run as (the caller must be root)
  long long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  std::vector<std::string> environment;  // NAME=VALUE, added to the test's own
  bool stderrOnTerminal = false;         // stderr is a pseudo-terminal (its output read back as err)
  bool smallErrPipe = false;             // stderr's pipe holds one page: the program blocks on it as
                                         // soon as a page of it is left unread
};

class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
    // Close-on-exec, so that programs started side by side do not hold each other's
    // outputs open.
    int outPipe[2], errPipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (options.stderrOnTerminal) {
      if (openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0) return;
      fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
      fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    } else if (pipe2(errPipe, O_CLOEXEC) != 0) {
      return;
    } else if (options.smallErrPipe) {
      fcntl(errPipe[0], F_SETPIPE_SZ, 4096);
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(outPipe[1], 1);
      dup2(errPipe[1], 2);
      close(outPipe[0]);
      close(errPipe[0]);
      if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(127);
      if (options.fileSizeLimit >= 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      }
      for (const std::string& variable : options.environment) putenv(const_cast<char*>(variable.c_str()));
      if (options.user >= 0) {
        const auto id = static_cast<uid_t>(options.user);
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(125);
      }
      if (options.timeoutSeconds > 0) alarm(options.timeoutSeconds);  // stays set across exec
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  ~RunningProgram() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      finish();
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& errSoFar() const { return result_.err; }

  // Reads stderr until it holds text `times` times (true) or the program has closed it
  // (false).
  bool waitForErr(const std::string& text, int times = 1) {
    while (occurrences(text) < times) {
      if (!readSome()) return occurrences(text) >= times;
    }
    return true;
  }

  // Reads both outputs until they close, then waits for the program.
  ProgramResult finish() {
    while (readSome()) {
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    out_ = err_ = -1;
    int status = 0;
    if (pid_ > 0 && !waited_ && waitpid(pid_, &status, 0) == pid_) {
      if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    }
    waited_ = true;
    return result_;
  }

 private:
  int occurrences(const std::string& text) const {
    int n = 0;
    for (std::size_t at = result_.err.find(text); at != std::string::npos; at = result_.err.find(text, at + 1)) ++n;
    return n;
  }

  // One round over both outputs; false once both are closed.
  bool readSome() {
    bool progressed = false;
    char buffer[4096];
    for (int which = 0; which < 2; ++which) {
      int& fd = which == 0 ? out_ : err_;
      if (fd < 0) continue;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (which == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(n));
        progressed = true;
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // A pseudo-terminal whose other side has closed reads as an error (EIO): the end.
        close(fd);
        fd = -1;
        progressed = true;
      }
    }
    if (out_ < 0 && err_ < 0) return false;
    if (!progressed) usleep(1000);
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool waited_ = false;
  ProgramResult result_;
};

inline ProgramResult runProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
  return RunningProgram(argv, options).finish();
}

// Options for a run in the folder dir, ended after timeoutSeconds (0: no limit).
inline ProgramOptions runningIn(const std::string& dir, unsigned timeoutSeconds = 0) {
  ProgramOptions options;
  options.workingDirectory = dir;
  options.timeoutSeconds = timeoutSeconds;
  return options;
}

inline ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workingDirectory = "") {
  return runProgram(argv, runningIn(workingDirectory));
}
