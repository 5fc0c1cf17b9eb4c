// Names as the batch tool shows and matches them: control bytes in MiniPic and database names
// escaped in the list and in status lines on a terminal, and remove matching a long name the
// way the import cut it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramResult cli(std::vector<std::string> args, const TempDir& dir, bool terminal = false) {
  ProgramOptions options = runningIn(dir.path(), 60);
  options.stderrOnTerminal = terminal;
  return cli(std::move(args), options);
}

// A database file that lists (and loads) as names, in that order.
void writeDatabase(const TempDir& dir, const std::string& file, const std::vector<std::string>& names) {
  WorkingDirectory cwd(dir.path());
  MiniPicDatabase db(file.c_str());
  for (const std::string& name : names) linkAtHead(db, makeMiniPic(name.c_str(), 0, 7));
  ASSERT_TRUE(saveDatabase(db));
}

TEST(CliNames, TheListEscapesControlBytesSoEveryMiniPicIsOneLine) {
  TempDir dir;
  writeDatabase(dir, "db.qdb",
                {"two\nlines.bmp", "tab\there.bmp", "\x1b]0;owned\x07.bmp",
                 "csi\xc2\x9b"
                 "2J.bmp",
                 "raw\x9b.bmp", "caf\xc3\xa9.bmp", "latin\xe9.bmp", "back\\slash.bmp", "del\x7f.bmp"});
  const ProgramResult r = cli({"list", "db"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\tportrait\ttwo\\x0alines.bmp\n"
            "2\tportrait\ttab\\x09here.bmp\n"
            "3\tportrait\t\\x1b]0;owned\\x07.bmp\n"
            "4\tportrait\tcsi\\xc2\\x9b2J.bmp\n"
            "5\tportrait\traw\\x9b.bmp\n"
            "6\tportrait\tcaf\xc3\xa9.bmp\n"  // UTF-8 letters as they are
            "7\tportrait\tlatin\xe9.bmp\n"    // so are bytes of other encodings
            "8\tportrait\tback\\slash.bmp\n"
            "9\tportrait\tdel\\x7f.bmp\n");
}

// Status lines name files and databases: on a terminal their control bytes are escaped,
// elsewhere (a log, a pipe) they go as they always did.
TEST(CliNames, StatusLinesOnATerminalEscapeControlBytes) {
  TempDir dir;
  const std::string name = "a\x1b[2Jb.bmp";
  dir.write(name, detailedBmp(6, 4, 1));
  const ProgramResult shown = cli({"import", "x\x1b]0;t\x07", name}, dir, true);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err.find('\x1b'), std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.find('\x07'), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("Resizing: a\\x1b[2jb.bmp"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("Saving Database: x\\x1b]0;t\\x07"), std::string::npos) << shown.err;
  // An error line too: the remove of a name that is not there names it.
  const ProgramResult error = cli({"remove", "x\x1b]0;t\x07", "no\x1b[2J"}, dir, true);
  EXPECT_EQ(error.exitCode, 1);
  EXPECT_NE(error.err.find("no MiniPic named no\\x1b[2j"), std::string::npos) << error.err;

  const ProgramResult logged = cli({"list", "x\x1b]0;t\x07"}, dir);
  EXPECT_NE(logged.err.find("Loading Database: x\x1b]0;t\x07\n"), std::string::npos) << logged.err;
}

// The import keeps 63 bytes of a name, less a character the cut would split: remove with
// the file's whole name finds what the import made of it.
TEST(CliNames, RemoveMatchesALongNameAsTheImportCutIt) {
  TempDir dir;
  const std::string plain = std::string(70, 'L') + ".bmp";
  const std::string accented = std::string(62, 'e') + "\xc3\xa9.bmp";
  dir.write(plain, detailedBmp(6, 4, 1));
  dir.write(accented, detailedBmp(6, 4, 2));
  ASSERT_EQ(cli({"--quiet", "import", "db", plain, accented}, dir).exitCode, 0);
  EXPECT_EQ(cli({"list", "db"}, dir).out,
            "1\tlandscape\t" + std::string(63, 'l') + "\n2\tlandscape\t" + std::string(62, 'e') + "\n");
  for (const std::string& name : {plain, accented}) {
    const ProgramResult r = cli({"remove", "db", name}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("removed 1"), std::string::npos) << r.err;
  }
  EXPECT_EQ(dir.read("db.qdb").size(), 0u);
}

}  // namespace
