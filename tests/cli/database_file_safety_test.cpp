// The batch tool and the database file: two imports at once, the desktop program beside the
// batch tool, a database that cannot be written (read-only file or folder, full disk) failing
// with the reason before any work, links, and FIFOs where files are expected.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/database_editing.h"
#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

// In dir, ended after a minute: a hang fails, it does not stall.
ProgramOptions in(const TempDir& dir) { return runningIn(dir.path(), 60); }

ProgramResult cli(std::vector<std::string> args, const TempDir& dir) { return cli(std::move(args), in(dir)); }

// Names in list order, from `quiltora-cli list`.
std::vector<std::string> listed(const TempDir& dir, const std::string& db) {
  const ProgramResult r = cli({"list", db}, dir);
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < r.out.size()) {
    const std::size_t end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    names.push_back(line.substr(line.rfind('\t') + 1));
    at = end + 1;
  }
  return names;
}

void writePictures(const TempDir& dir, const std::string& folder, const std::string& prefix, int count) {
  mkdir(dir.file(folder).c_str(), 0755);
  for (int i = 0; i < count; ++i)
    dir.write(folder + "/" + prefix + std::to_string(i) + ".bmp", detailedBmp(40 + i, 30 + i, i));
}

// The run as a user without privileges: root gives up its own for it (root may write any
// file, so only then does a read-only file stand in the way), with the folder opened to that
// user. Unset when that user cannot run the batch tool here.
std::optional<ProgramOptions> unprivileged(const TempDir& dir) {
  ProgramOptions options = in(dir);
  if (geteuid() == 0) {
    options.user = 65534;
    chmod(dir.path().c_str(), 0777);
  }
  if (cli({"--version"}, options).exitCode != 0) return std::nullopt;
  return options;
}

TEST(CliDatabaseFile, TwoImportsAtOnceKeepEveryRecordOfBoth) {
  TempDir dir;
  writePictures(dir, "A", "a", 30);
  writePictures(dir, "B", "b", 30);
  for (int trial = 0; trial < 3; ++trial) {
    std::filesystem::remove(dir.file("c.qdb"));
    const ProgramOptions options = in(dir);
    RunningProgram first(cliCommand({"--quiet", "import", "c", "A"}), options);
    RunningProgram second(cliCommand({"--quiet", "import", "c", "B"}), options);
    const ProgramResult one = first.finish(), two = second.finish();
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(two.exitCode, 0) << two.err;
    const std::vector<std::string> names = listed(dir, "c");
    EXPECT_EQ(names.size(), 60u) << "trial " << trial;
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 60u);
  }
}

// An import that finds the database held waits, says so, and then adds its records to what
// the holder saved.
TEST(CliDatabaseFile, AnImportWaitsWhileAnotherProgramHoldsTheDatabase) {
  installAlignedHooks();
  TempDir dir;
  writePictures(dir, "pics", "p", 3);
  WorkingDirectory cwd(dir.path());
  const ProgramOptions options = in(dir);
  std::optional<RunningProgram> import;
  {
    MiniPicDatabase holder("db");
    FileFailure failure;
    ASSERT_EQ(holdDatabaseFile(holder, false, &failure), DatabaseHold::Held);
    loadDatabase(holder);
    import.emplace(cliCommand({"import", "db", "pics"}), options);
    ASSERT_TRUE(import->waitForErr("Waiting for db.qdb: in use by another program\n")) << import->errSoFar();
    linkAtHead(holder, makeMiniPic("held.bmp", 0, 1));
    ASSERT_TRUE(saveDatabase(holder));
  }
  const ProgramResult r = import->finish();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(listed(dir, "db"), (std::vector<std::string>{"held.bmp", "p0.bmp", "p1.bmp", "p2.bmp"}));
}

// The desktop program holds no lock between its saves: its next save brings in what the
// batch tool added meanwhile instead of writing over it.
TEST(CliDatabaseFile, TheDesktopProgramKeepsWhatTheBatchToolAddedSinceItsLoad) {
  installAlignedHooks();
  TempDir dir;
  writePictures(dir, "pics", "batch", 2);
  dir.write("mine.bmp", detailedBmp(20, 10, 3));
  WorkingDirectory cwd(dir.path());
  MiniPicDatabase desktop("db.qdb");
  loadDatabase(desktop);
  ASSERT_EQ(addPictureFile(desktop, "first.bmp", dir.file("mine.bmp").c_str()), ImportResult::Imported);
  ASSERT_EQ(cli({"--quiet", "import", "db", "pics"}, dir).exitCode, 0);
  ASSERT_EQ(addPictureFile(desktop, "second.bmp", dir.file("mine.bmp").c_str()), ImportResult::Imported);
  EXPECT_EQ(listed(dir, "db"), (std::vector<std::string>{"first.bmp", "batch0.bmp", "batch1.bmp", "second.bmp"}));
  EXPECT_EQ(desktop.count, 4);
}

// A database the user may not write is neither replaced nor grown; the import says why and
// stops before it reads a single picture. The same for a folder that takes no new file.
TEST(CliDatabaseFile, ADatabaseThatCannotBeWrittenFailsBeforeAnyWorkAndSaysWhy) {
  TempDir dir;
  writePictures(dir, "pics", "p", 2);
  const std::optional<ProgramOptions> options = unprivileged(dir);
  if (!options) GTEST_SKIP() << "an unprivileged user cannot run the batch tool from this build folder";
  {
    WorkingDirectory cwd(dir.path());
    MiniPicDatabase db("db.qdb");
    linkAtHead(db, makeMiniPic("old.bmp", 0, 1));
    ASSERT_TRUE(saveDatabase(db));
  }
  ASSERT_EQ(chmod(dir.file("db.qdb").c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(dir.file("db.qdb").c_str(), &before), 0);
  const auto bytes = dir.read("db.qdb");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", "db", "pics"}, {"remove", "db", "old.bmp"}}) {
    const ProgramResult r = cli(args, *options);
    EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("db.qdb: the database cannot be written: Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Loading: "), std::string::npos) << "no picture is read first";
    struct stat after {};
    ASSERT_EQ(stat(dir.file("db.qdb").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << args[0];
    EXPECT_EQ(dir.read("db.qdb"), bytes) << args[0];
  }
  // A folder that takes no new file: the database cannot be made there, nor replaced.
  ASSERT_EQ(chmod(dir.file("db.qdb").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  for (const char* db : {"db", "new"}) {
    const ProgramResult r = cli({"import", db, "pics"}, *options);
    EXPECT_EQ(r.exitCode, 1) << db;
    EXPECT_NE(r.err.find(": the database cannot be written: Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Loading: "), std::string::npos) << r.err;
  }
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(dir.read("db.qdb"), bytes);
  EXPECT_FALSE(dir.exists("new.qdb"));
}

// A write that fails (here the file size limit, as a full disk does) keeps the old file and
// says why.
TEST(CliDatabaseFile, AFailedSaveGivesTheReason) {
  TempDir dir;
  writePictures(dir, "pics", "p", 3);
  ASSERT_EQ(cli({"--quiet", "import", "db", "pics/p0.bmp"}, dir).exitCode, 0);
  const auto before = dir.read("db.qdb");
  ProgramOptions options = in(dir);
  options.fileSizeLimit = static_cast<long long>(2 * kDatabaseEntryBytes);
  const ProgramResult r = cli({"import", "db", "pics"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("db.qdb: the database cannot be written: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("db.qdb"), before);
}

TEST(CliDatabaseFile, ASymlinkedDatabaseStaysALinkToTheFileThatChanges) {
  TempDir dir;
  writePictures(dir, "pics", "p", 2);
  std::filesystem::create_directory(dir.file("store"));
  std::filesystem::create_symlink("store/real.qdb", dir.file("db.qdb"));
  ASSERT_EQ(cli({"--quiet", "import", "db", "pics/p0.bmp"}, dir).exitCode, 0);
  ASSERT_EQ(cli({"--quiet", "import", "db", "pics/p1.bmp"}, dir).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("db.qdb")));
  EXPECT_EQ(listed(dir, "store/real.qdb"), (std::vector<std::string>{"p0.bmp", "p1.bmp"}));
}

// A FIFO where a database or a picture is expected fails or is skipped at once; reading it
// would wait for a writer that never comes.
TEST(CliDatabaseFile, FifosAreRefusedOrSkippedWithoutWaiting) {
  TempDir dir;
  writePictures(dir, "pics", "p", 1);
  ASSERT_EQ(mkfifo(dir.file("fifo.qdb").c_str(), 0644), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "fifo.qdb"},
                                               {"import", "fifo", "pics"},
                                               {"remove", "fifo", "x"},
                                               {"compose", "fifo", "pics/p0.bmp"}}) {
    const ProgramResult r = cli(args, dir);
    EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("fifo.qdb: not a regular file"), std::string::npos) << args[0] << ": " << r.err;
  }
  // In a folder it is skipped as the desktop program's scan skips it; named, it is refused
  // before anything is imported.
  ASSERT_EQ(mkfifo(dir.file("pics/pipe.jpg").c_str(), 0644), 0);
  const ProgramResult folder = cli({"import", "db", "pics"}, dir);
  EXPECT_EQ(folder.exitCode, 0) << folder.err;
  EXPECT_NE(folder.err.find("Skipping: pipe.jpg\n"), std::string::npos) << folder.err;
  EXPECT_NE(folder.err.find("imported 1, skipped 3, unreadable 0"), std::string::npos) << folder.err;
  const ProgramResult named = cli({"import", "other", "pics/p0.bmp", "pics/pipe.jpg"}, dir);
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_NE(named.err.find("pics/pipe.jpg: not a regular file"), std::string::npos) << named.err;
  EXPECT_FALSE(dir.exists("other.qdb"));
  // As a target or a picture to convert, and its message.
  ASSERT_EQ(cli({"--quiet", "import", "db", "pics/p0.bmp"}, dir).exitCode, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compose", "db", "pics/pipe.jpg"}, {"convert", "pics/pipe.jpg", "out.png"}}) {
    const ProgramResult r = cli(args, dir);
    EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("pics/pipe.jpg: not a regular file"), std::string::npos) << args[0] << ": " << r.err;
  }
  EXPECT_FALSE(dir.exists("out.png"));
}

}  // namespace
