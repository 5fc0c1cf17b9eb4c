// Loading a database file that exists but holds no records: the file opens, so the status
// line shows the loading text and is cleared, and the load is told of at both ends.
#include <gtest/gtest.h>

#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/feedback_recorder.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DatabaseConformance, AnEmptyFileLoadsAsAnEmptyDatabaseAndShowsTheLoadingText) {
  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  FeedbackRecorder::install();
  MiniPicDatabase db("empty");
  ASSERT_TRUE(saveDatabase(db));
  ASSERT_TRUE(dir.read("empty.qdb").empty());

  FeedbackRecorder::events.clear();
  EXPECT_TRUE(loadDatabase(db).fileRead);
  EXPECT_EQ(db.count, 0);
  EXPECT_EQ(db.head, nullptr);
  EXPECT_EQ(FeedbackRecorder::events,
            (std::vector<std::string>{"opened", "status:Loading Database: empty", "status:", "loaded"}));
}

}  // namespace
