// The Name edit and the database chooser: which database is open, and when it is loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/engine_events.h"
#include "database/database_file.h"
#include "shell/database_controls.h"
#include "shell/engine_wiring.h"
#include "shell_fixture.h"
#include "support/temp_dir.h"

namespace {

class DatabaseNameTest : public ShellTestInFolder {
 protected:
  void SetUp() override {
    ShellTestInFolder::SetUp();
    // Loads are counted by the database's emptying before each; nothing is drawn.
    loads_ = 0;
    EngineEvents events;
    events.context = &loads_;
    events.databaseChanged = [](void* loads, const MiniPicDatabase&, DatabaseChange change) {
      if (change == DatabaseChange::Opened) ++*static_cast<long*>(loads);
    };
    installEngineEvents(events);
  }
  // A database file holding one record per name (the first name first in the file).
  void writeDatabase(const std::string& file, const std::vector<std::string>& names) {
    MiniPicDatabase db(file.c_str());
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      MiniPic* m = newMiniPic();
      ASSERT_NE(m, nullptr);
      std::snprintf(m->name, sizeof m->name, "%s", it->c_str());
      linkAtHead(db, m);
    }
    ASSERT_TRUE(saveDatabase(db));
  }
  static std::string openName() { return desktop().database ? desktop().database->name : ""; }
  static std::vector<std::string> openNames() {
    std::vector<std::string> names;
    for (const MiniPic* m = desktop().database->head; m; m = m->next) names.push_back(m->name);
    return names;
  }

  long loads_ = 0;
};

TEST_F(DatabaseNameTest, EveryKeystrokeLoadsTheDatabaseOfThatName) {
  writeDatabase("holiday.qdb", {"beach.jpg"});
  const std::string word = "holiday";
  for (std::size_t n = 1; n <= word.size(); ++n) openDatabaseNamed(word.substr(0, n).c_str());
  EXPECT_EQ(loads_, 7);
  EXPECT_EQ(openName(), "holiday.qdb");
  ASSERT_NE(desktop().database, nullptr);
  EXPECT_EQ(openNames(), std::vector<std::string>{"beach.jpg"});
  // The names without a file gave empty databases and created nothing.
  EXPECT_FALSE(dir_.exists("h.qdb"));
  EXPECT_FALSE(dir_.exists("holida.qdb"));
  // The same name in other letters is the same database: nothing is loaded.
  openDatabaseNamed("HoliDay");
  EXPECT_EQ(loads_, 7);
}

TEST_F(DatabaseNameTest, TheCandidateAlwaysGetsQdbAppended) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {{"x.qdb", "x.qdb.qdb"}, {"", ".qdb"}, {"Holiday", "Holiday.qdb"}};
  for (const Case& c : cases) {
    openDatabaseNamed(c.text);
    EXPECT_EQ(openName(), c.name) << c.text;
    EXPECT_NE(desktop().database, nullptr) << c.text;
  }
}

TEST_F(DatabaseNameTest, ATextTooLongForTheNameIsRefused) {
  openDatabaseNamed("kept");
  const long before = loads_;
  openDatabaseNamed(std::string(508, 'a').c_str());
  EXPECT_EQ(openName(), "kept.qdb");
  EXPECT_EQ(loads_, before);
  // 507 characters still fit with ".qdb".
  openDatabaseNamed(std::string(507, 'a').c_str());
  EXPECT_EQ(openName(), std::string(507, 'a') + ".qdb");
}

// The chooser opens the chosen file's name in the working directory and sets the Name edit
// to it without its last four characters; the edit's change then loads again only when the
// name it gives differs.
TEST_F(DatabaseNameTest, TheChosenDatabaseIsOpenedInTheWorkingDirectory) {
  writeDatabase("holiday.qdb", {"a.bmp", "b.bmp"});
  installEngineControls();
  start();
  struct Case {
    const char* chosen;
    const char* editText;
    const char* nameAfterEdit;
    long loads;  // by the chooser and the edit together
  } cases[] = {
      {"/elsewhere/holiday.qdb", "holiday", "holiday.qdb", 1},
      {"/elsewhere/HOLIDAY.QDB", "HOLIDAY", "HOLIDAY.QDB", 1},
      {"/elsewhere/other.dat", "other", "other.qdb", 2},
      {"/elsewhere/ab", "ab", "ab.qdb", 2},
      {"plain.qdb", "plain", "plain.qdb", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nameEditText(c.chosen), c.editText) << c.chosen;
    const std::string fileName = std::filesystem::path(c.chosen).filename().string();
    headless::answerChooser(c.chosen, fileName);
    loads_ = 0;
    click(kDatabaseChooser);
    EXPECT_EQ(headless::text(kDatabaseName), c.editText) << c.chosen;
    EXPECT_EQ(openName(), c.nameAfterEdit) << c.chosen;
    EXPECT_EQ(loads_, c.loads) << c.chosen;
  }
  // The first case found the file of the working directory.
  headless::answerChooser("/elsewhere/holiday.qdb", "holiday.qdb");
  click(kDatabaseChooser);
  EXPECT_EQ(openNames(), (std::vector<std::string>{"b.bmp", "a.bmp"}));
}

}  // namespace
