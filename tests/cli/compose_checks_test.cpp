// compose checks what it can before the run (the scale, the output), reads the target once,
// and runs no more workers than the machine has hardware threads.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/thread_settings.h"
#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramOptions in(const TempDir& dir) { return runningIn(dir.path(), 120); }

ProgramResult cli(std::vector<std::string> args, const TempDir& dir) { return cli(std::move(args), in(dir)); }

// A target and a database of `count` portrait MiniPics with long names, so that every step's
// status line is long.
void writeInputs(const TempDir& dir, int count) {
  dir.write("target.bmp", detailedBmp(40, 40, 3));
  WorkingDirectory cwd(dir.path());
  MiniPicDatabase db("db");
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(50, 'm') + std::to_string(i) + ".bmp";
    linkAtHead(db, makeMiniPic(name.c_str(), 0, static_cast<unsigned>(i * 31)));
  }
  ASSERT_TRUE(saveDatabase(db));
}

TEST(CliComposeChecks, AScaleThatIsNotANumberSaysSo) {
  TempDir dir;
  for (const char* scale : {"nan", "NaN", "-nan", "nan(1)"}) {
    const ProgramResult r = cli({"compose", "db", "target.bmp", "--scale", scale}, dir);
    EXPECT_EQ(r.exitCode, 2) << scale;
    EXPECT_NE(r.err.find(std::string("--scale ") + scale + ": not a number"), std::string::npos) << r.err;
  }
  const ProgramResult big = cli({"compose", "db", "target.bmp", "--scale", "0.01"}, dir);
  EXPECT_NE(big.err.find("out of range (at least 0.1)"), std::string::npos) << big.err;
}

// An output that cannot be written fails before the run, not after it.
TEST(CliComposeChecks, AnOutputThatCannotBeWrittenFailsBeforeTheRun) {
  TempDir dir;
  writeInputs(dir, 3);
  mkdir(dir.file("folder.bmp").c_str(), 0755);
  ASSERT_EQ(mkfifo(dir.file("pipe.bmp").c_str(), 0644), 0);
  const struct {
    std::string output;
    std::string why;
  } cases[] = {
      {"folder.bmp", "is a folder"},
      {"pipe.bmp", "not a regular file"},
      {std::string(252, 'o') + ".bmp", "File name too long"},
      {"no-such-folder/out.bmp", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const ProgramResult r = cli({"compose", "db", "target.bmp", "--seed", "1", "--output", c.output}, dir);
    EXPECT_EQ(r.exitCode, 1) << c.output;
    EXPECT_NE(r.err.find(c.output + ": cannot be written: " + c.why), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Processing: "), std::string::npos) << "no step is run: " << r.err;
  }
  struct stat info {};
  ASSERT_EQ(lstat(dir.file("pipe.bmp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // The longest name the folder takes is saved: the temporary name beside it is short.
  const std::string longest = std::string(251, 'o') + ".bmp";
  const ProgramResult r = cli({"compose", "db", "target.bmp", "--seed", "1", "--output", longest}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(dir.exists(longest));
}

// The batch tool saves the mosaic and is done: the target is read once, at the start (the
// desktop program reads it again to show it, after letting the mosaic go).
TEST(CliComposeChecks, TheTargetIsReadOnce) {
  TempDir dir;
  writeInputs(dir, 3);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.file("target.bmp").c_str(), IN_OPEN), 0);
  const ProgramResult r = cli({"compose", "db", "target.bmp", "--seed", "1"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
      if (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) ++opens;
  close(watch);
  EXPECT_EQ(opens, 1);
}

// The threads of a run seen from outside while it runs: the tool is held in its run by a
// stderr pipe left unread (it blocks on the next status line once a page is waiting), after
// its first step has put the workers to work.
TEST(CliComposeChecks, MoreThreadsThanTheMachineHasAreNotStarted) {
  const int hardware = hardwareThreads();
  if (hardware >= 256) GTEST_SKIP() << "the machine has 256 hardware threads or more";
  TempDir dir;
  writeInputs(dir, 300);
  ProgramOptions options = in(dir);
  options.smallErrPipe = true;
  RunningProgram run(cliCommand({"compose", "db", "target.bmp", "--seed", "1", "--threads", "256"}), options);
  // The second step's line: the first step has scored its pass on the pool.
  ASSERT_TRUE(run.waitForErr("Processing: ", 2)) << run.errSoFar();
  int threads = 0;
  std::ifstream status("/proc/" + std::to_string(run.pid()) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) threads = std::stoi(line.substr(8));
  EXPECT_LE(threads, hardware);
  if (hardware > 1) {
    EXPECT_GT(threads, 1) << "the sample is taken while the workers are there";
  }
  const ProgramResult r = run.finish();
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
