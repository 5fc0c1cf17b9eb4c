// Loading a database file that exists but holds no records: the file opens, so the status
// line shows the loading text and is cleared, and the grid is reset and redrawn.
#include <gtest/gtest.h>

#include "database/database_file.h"
#include "database/open_database.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DatabaseConformance, AnEmptyFileLoadsAsAnEmptyDatabaseAndShowsTheLoadingText) {
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  FeedbackRecorder::install();
  openEmptyDatabase("empty");
  ASSERT_TRUE(saveDatabase(*openDatabase()));
  ASSERT_TRUE(dir.read("empty.qdb").empty());

  FeedbackRecorder::events.clear();
  loadDatabase("empty");
  ASSERT_NE(openDatabase(), nullptr);
  EXPECT_EQ(openDatabase()->count, 0);
  EXPECT_EQ(openDatabase()->head, nullptr);
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"resetGridTopRow", "clearPreview", "status:Loading Database: empty",
                                      "status:", "resetScrollPositions", "redrawGrid"}));
}

}  // namespace
