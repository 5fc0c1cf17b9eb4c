// The batch tool's import, list and remove against their contract: names that do not fit the
// engine's texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/database/picture_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

ProgramResult cli(std::vector<std::string> args, const std::string& dir) {
  args.insert(args.begin(), QUILTORA_CLI_PATH);
  return runProgram(args, dir);
}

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
  for (const std::vector<std::string>& args : {std::vector<std::string>{"import", db, "pic.bmp"},
                                               {"list", db}, {"remove", db, "pic.bmp"}}) {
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
