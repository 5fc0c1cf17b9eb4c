// Temporary files beside the files they replace: removed when the process is ended by SIGINT
// or SIGTERM, left by SIGKILL and then removed as stale, while those of live processes stay.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "common/temporary_files.h"
#include "support/temp_dir.h"

namespace {

// A child process that makes a temporary file in folder, says its path, and then does what
// `then` says (given its own pid). Returns the path; *child is its pid, still to be waited for.
std::string childWithTemporary(const std::string& folder, void (*then)(), pid_t* child) {
  int channel[2];
  if (pipe(channel) != 0) return "";
  *child = fork();
  if (*child == 0) {
    close(channel[0]);
    // As a program that never set them (a test runner may have set SIGINT aside).
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    TemporaryFile file;
    FileFailure failure;
    if (!file.create(folder, false, &failure)) _exit(2);
    const std::string path = file.path() + "\n";
    if (write(channel[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(3);
    then();
    _exit(0);
  }
  close(channel[1]);
  std::string path;
  char c;
  while (read(channel[0], &c, 1) == 1 && c != '\n') path += c;
  close(channel[0]);
  return path;
}

int waitForEnd(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

pid_t deadProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(TemporaryFiles, SigintAndSigtermRemoveTheFileAndStillEndTheProcess) {
  TempDir dir;
  for (int signal : {SIGINT, SIGTERM}) {
    pid_t child;
    const std::string path = childWithTemporary(
        dir.path(), signal == SIGINT ? +[] { raise(SIGINT); } : +[] { raise(SIGTERM); }, &child);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(waitForEnd(child), signal) << "ended by the signal, as without the handler";
    EXPECT_FALSE(std::filesystem::exists(path)) << strsignal(signal);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TemporaryFiles, WhatAKilledProcessLeftIsRemovedOnceItIsGone) {
  TempDir dir;
  // Left by SIGKILL, which no handler sees.
  pid_t killed;
  const std::string left = childWithTemporary(
      dir.path(), +[] { raise(SIGKILL); }, &killed);
  EXPECT_EQ(waitForEnd(killed), SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(left));
  // One of a live process, which is writing it.
  pid_t alive;
  const std::string writing = childWithTemporary(
      dir.path(), +[] { pause(); }, &alive);
  ASSERT_TRUE(std::filesystem::exists(writing));
  // This process's own.
  TemporaryFile own;
  FileFailure failure;
  ASSERT_TRUE(own.create(dir.path(), true, &failure));
  // An older program's name for the same thing, and names that are not ours.
  const std::string dead = std::to_string(deadProcess());
  dir.write(".qdb-save-" + dead + "-4", std::string("x"));
  dir.write(".qltr-" + dead, std::string("x"));
  dir.write("photo.jpg", std::string("x"));
  std::filesystem::create_directory(dir.file(".qltr-" + dead + "-9"));

  removeStaleTemporaries(dir.path());
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_FALSE(dir.exists(".qdb-save-" + dead + "-4"));
  EXPECT_TRUE(std::filesystem::exists(writing));
  EXPECT_TRUE(std::filesystem::exists(own.path()));
  EXPECT_TRUE(dir.exists(".qltr-" + dead));
  EXPECT_TRUE(dir.exists("photo.jpg"));
  EXPECT_TRUE(dir.exists(".qltr-" + dead + "-9"));

  kill(alive, SIGTERM);  // its handler removes what it was writing
  EXPECT_EQ(waitForEnd(alive), SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(writing));
}

}  // namespace
