// The batch tool's import, list and remove: the database they leave is the one the desktop
// program's controls leave for the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <vector>

#include "database/database_editing.h"
#include "database/directory_scan.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

// A database file in dir holding records named names, the first name first in the file.
void writeDatabase(const TempDir& dir, const std::string& file, const std::vector<std::string>& names) {
  WorkingDirectory cwd(dir.path());
  MiniPicDatabase db(file.c_str());
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    linkAtHead(db, makeMiniPic(it->c_str(), it->find("wide") != std::string::npos, 7));
  ASSERT_TRUE(saveDatabase(db));
}

// Pictures, texts and a broken picture in dir/pics, and one more picture in dir/Single.BMP.
void writeInputs(const TempDir& dir) {
  mkdir(dir.file("pics").c_str(), 0755);
  dir.write("pics/b.bmp", detailedBmp(9, 4, 1));
  dir.write("pics/A.bmp", detailedBmp(4, 9, 2));
  dir.write("pics/c.jpg.bmp", detailedBmp(6, 6, 3));
  dir.write("pics/broken.pcx", std::string("not a picture"));
  dir.write("pics/notes.txt", std::string("text"));
  dir.write("Single.BMP", detailedBmp(12, 5, 4));
}

TEST(CliImport, LeavesTheBytesTheDesktopControlsLeave) {
  installAlignedHooks();
  TempDir desktop, batch;
  for (const TempDir* dir : {&desktop, &batch}) {
    writeDatabase(*dir, "db.qdb", {"old1.bmp", "old2.bmp"});
    writeInputs(*dir);
  }
  {
    // The desktop way: the database of the typed name, the folder scanned step by step, then
    // "+ File".
    WorkingDirectory cwd(desktop.path());
    FeedbackRecorder::install();
    MiniPicDatabase db("db.qdb");
    loadDatabase(db);
    DirectoryScan scan;
    ASSERT_TRUE(scan.start(desktop.file("pics/b.bmp").c_str()));
    while (scan.active()) scan.step(db, 0);
    addPictureFile(db, "Single.BMP", desktop.file("Single.BMP").c_str());
  }
  const ProgramResult r = cli({"import", "db", "pics", "Single.BMP"}, batch.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(batch.read("db.qdb"), desktop.read("db.qdb"));
  EXPECT_EQ(batch.read("db.qdb").size(), 6 * kDatabaseEntryBytes);
  // The engine's texts, one a line, then the summary.
  for (const char* line : {"Loading Database: db\n", "Skipping: notes.txt\n", "Loading: broken.pcx\n",
                           "Resizing: single.bmp\n", "Saving Database: db\n", "imported 4, skipped 3, unreadable 1\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line;
  EXPECT_EQ(r.err.find("\n\n"), std::string::npos);  // cleared status lines print nothing
  EXPECT_TRUE(r.out.empty());

  // The file holds the list newest first; loading it for the listing reverses that again.
  const ProgramResult list = cli({"list", "db"}, batch.path());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out,
            "1\tportrait\told1.bmp\n2\tportrait\told2.bmp\n3\tportrait\ta.bmp\n"
            "4\tlandscape\tb.bmp\n5\tportrait\tc.jpg.bmp\n6\tlandscape\tsingle.bmp\n");
}

TEST(CliImport, QuietPrintsNothingAndANamedFileThatDoesNotReadFails) {
  installAlignedHooks();
  TempDir dir;
  writeInputs(dir);
  const ProgramResult quiet = cli({"--quiet", "import", "db", "pics"}, dir.path());
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(dir.read("db.qdb").size(), 3 * kDatabaseEntryBytes);
  // The broken file is named itself: the good one is still imported, and the exit says so.
  const ProgramResult named = cli({"import", "db", "pics/broken.pcx", "Single.BMP"}, dir.path());
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_NE(named.err.find("pics/broken.pcx: "), std::string::npos) << named.err;
  EXPECT_EQ(dir.read("db.qdb").size(), 4 * kDatabaseEntryBytes);
}

TEST(CliImport, AMissingPathChangesNothing) {
  TempDir dir;
  writeDatabase(dir, "db.qdb", {"a.bmp"});
  const auto before = dir.read("db.qdb");
  const ProgramResult r = cli({"import", "db", "no-such.bmp"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no-such.bmp"), std::string::npos);
  EXPECT_EQ(dir.read("db.qdb"), before);  // not even reversed by a load and save
}

TEST(CliDatabase, ADatabaseThatCannotBeReadIsNeverOverwritten) {
  TempDir dir;
  mkdir(dir.file("folder.qdb").c_str(), 0755);
  dir.write("x.txt", std::string("text"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", "folder", "x.txt"}, {"list", "folder.qdb"}, {"remove", "folder", "x"}}) {
    const ProgramResult r = cli(args, dir.path());
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_NE(r.err.find("folder.qdb"), std::string::npos) << args[0];
  }
}

TEST(CliDatabase, ListOfAMissingDatabaseIsEmpty) {
  TempDir dir;
  const ProgramResult r = cli({"list", "nothing"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir.exists("nothing.qdb"));
}

TEST(CliRemove, RemovesEveryMiniPicOfTheLowerCasedName) {
  TempDir dir;
  writeDatabase(dir, "db.qdb", {"a.bmp", "b.bmp", "a.bmp", "wide.bmp"});
  const ProgramResult r = cli({"remove", "db", "A.BMP"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cli({"list", "db"}, dir.path()).out, "1\tportrait\tb.bmp\n2\tlandscape\twide.bmp\n");

  const auto before = dir.read("db.qdb");
  const ProgramResult none = cli({"remove", "db", "a.bmp"}, dir.path());
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("a.bmp"), std::string::npos);
  EXPECT_EQ(dir.read("db.qdb"), before);

  EXPECT_EQ(cli({"remove", "db", "b.bmp"}, dir.path()).exitCode, 0);
  EXPECT_EQ(cli({"remove", "db", "wide.bmp"}, dir.path()).exitCode, 0);
  EXPECT_EQ(dir.read("db.qdb").size(), 0u);
}

TEST(CliDatabase, WrongArgumentCountsAreUsageErrors) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"import"},
                                               {"import", "db"},
                                               {"list"},
                                               {"list", "a", "b"},
                                               {"remove", "db"},
                                               {"remove", "db", "a", "b"}}) {
    const ProgramResult r = cli(args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << args.size();
    EXPECT_NE(r.err.find("usage"), std::string::npos);
  }
}

// The batch tool's import, list and remove against their contract: names that do not fit the
// engine's texts.
std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

// A database name holds 511 characters; a longer DB must not be cut to a name that opens
// some other file (here one in a folder above the named one).
TEST(CliDatabaseName, ANameLongerThanTheDatabaseNameHoldsIsRefused) {
  TempDir dir;
  const std::string a(200, 'a'), b(200, 'b'), c(150, 'c');
  std::filesystem::create_directories(dir.file(a + "/" + b + "/" + c));
  dir.write("pic.bmp", detailedBmp(6, 4));
  const std::string db = a + "/" + b + "/" + c + "/db";
  ASSERT_GT(db.size(), 511u);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", db, "pic.bmp"}, {"list", db}, {"remove", db, "pic.bmp"}}) {
    const ProgramResult r = cli(args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("511"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(filesBelow(dir.path()), std::vector<std::string>{dir.file("pic.bmp")}) << args[0];
  }
  // The longest name that fits still works; ".qdb" is added to the file's name only.
  const std::string fits = a + "/" + b + "/" + std::string(511 - a.size() - b.size() - 2, 'd');
  ASSERT_EQ(fits.size(), 511u);
  const ProgramResult r = cli({"import", fits, "pic.bmp"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(dir.exists(fits + ".qdb"));
}

}  // namespace
