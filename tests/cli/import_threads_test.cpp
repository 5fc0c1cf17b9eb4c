// quiltora-cli import with the files read ahead on every core, on a few threads, and with
// the plain one-thread path forced: the same database bytes, texts and exit code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/builders/picture_builders.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

// The batch tool run in dir with one environment variable set (or none for an empty name).
ProgramResult cliWith(const char* variable, const char* value, std::vector<std::string> args, const std::string& dir) {
  if (*variable != '\0') setenv(variable, value, 1);
  ProgramResult r = cli(std::move(args), dir);
  if (*variable != '\0') unsetenv(variable);
  return r;
}

TEST(CliImportThreads, EveryWayGivesTheSameBytesAndTexts) {
  TempDir dir;
  mkdir(dir.file("photos").c_str(), 0755);
  mkdir(dir.file("more").c_str(), 0755);
  for (unsigned i = 0; i < 24; ++i) {
    const std::string n = std::to_string(i);
    if (i % 3 == 0) dir.write("photos/p" + n + ".bmp", detailedBmp(120 + i * 7, 90 + i * 5, static_cast<int>(i)));
    else dir.write("photos/P" + n + ".JPG", photoJpeg(i % 2 ? 320 : 180, i % 2 ? 200 : 260, i));
  }
  dir.write("photos/broken.jpg", std::string("no"));
  dir.write("photos/readme.txt", std::string("text"));
  dir.write("more/x.pcx", std::string("not a pcx"));
  dir.write("more/y.bmp", detailedBmp(31, 17, 9));
  dir.write("named.jpg", photoJpeg(64, 64, 99));
  dir.write("bad.bmp", std::string("BM"));
  // Folders, a file that reads, and a named file that does not (exit 1, the rest kept).
  const std::vector<std::string> args = {"import", "db", "photos", "named.jpg", "more/", "bad.bmp"};

  struct Way {
    const char* variable;
    const char* value;
  };
  std::vector<std::vector<unsigned char>> databases;
  std::vector<ProgramResult> results;
  for (const Way way : {Way{"QUILTORA_SCALAR", "1"}, Way{"", ""}, Way{"QUILTORA_THREADS", "1"},
                        Way{"QUILTORA_THREADS", "3"}, Way{"QUILTORA_THREADS", "64"}}) {
    std::remove(dir.file("db.qdb").c_str());
    results.push_back(cliWith(way.variable, way.value, args, dir.path()));
    databases.push_back(dir.read("db.qdb"));
  }
  ASSERT_EQ(results[0].exitCode, 1) << results[0].err;
  EXPECT_NE(results[0].err.find("imported 26, skipped 5, unreadable 3\n"), std::string::npos) << results[0].err;
  EXPECT_EQ(databases[0].size(), 26u * 16445u);
  for (std::size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i].exitCode, results[0].exitCode) << i;
    EXPECT_EQ(results[i].err, results[0].err) << i;
    EXPECT_TRUE(databases[i] == databases[0]) << i;
  }
}

}  // namespace
