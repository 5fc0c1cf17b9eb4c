// Replacing a file whole and durably: the content, the names made on the way, what the new
// file keeps of the old, links followed, the order of syncs and the rename, and what a
// failure leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/file_paths.h"
#include "common/file_replacement.h"
#include "support/sync_trace_calls.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool replaceWith(const std::string& path, const std::string& content, FileFailure* failure) {
  FileReplacement replacement;
  if (!replacement.begin(path, failure)) return false;
  if (write(replacement.fd(), content.data(), content.size()) != static_cast<ssize_t>(content.size())) return false;
  return replacement.commit(failure);
}

std::string text(const TempDir& dir, const std::string& name) {
  const auto bytes = dir.read(name);
  return std::string(bytes.begin(), bytes.end());
}

TEST(FileReplacement, NewContentUnderTheNameWithNothingLeftBeside) {
  TempDir dir;
  FileFailure failure;
  ASSERT_TRUE(replaceWith(dir.file("new.bin"), "first", &failure));
  dir.write("old.bin", std::string("old content"));
  ASSERT_TRUE(replaceWith(dir.file("old.bin"), "second", &failure));
  EXPECT_EQ(text(dir, "new.bin"), "first");
  EXPECT_EQ(text(dir, "old.bin"), "second");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"new.bin", "old.bin"}));
}

// The temporary name is short whatever the name: a name at the file system's limit of 255
// bytes is replaced too (a name with a suffix added would be refused).
TEST(FileReplacement, ANameAtTheLimitIsReplaced) {
  TempDir dir;
  const std::string longest(255, 'n');
  dir.write(longest, std::string("old"));
  FileFailure failure;
  ASSERT_TRUE(replaceWith(dir.file(longest), "new", &failure)) << describeFailure(failure);
  EXPECT_EQ(text(dir, longest), "new");
}

TEST(FileReplacement, TheContentIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
  TempDir dir;
  dir.write("out.bmp", std::string("old"));
  SyncTrace::start();
  FileFailure failure;
  ASSERT_TRUE(replaceWith(dir.file("out.bmp"), "new", &failure));
  const std::vector<std::string> calls = SyncTrace::stop();
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  // fsync of the temporary file, its rename over the name, fsync of the folder.
  const std::string temporary = calls[0].substr(6);
  EXPECT_EQ(calls[0].rfind("fsync ", 0), 0u);
  EXPECT_EQ(temporary.substr(0, dir.path().size() + 1), dir.path() + "/");
  EXPECT_EQ(baseName(temporary).rfind(".qltr-", 0), 0u);
  EXPECT_LE(baseName(temporary).size(), 24u);
  EXPECT_EQ(calls[1], "rename " + temporary + " " + dir.file("out.bmp"));
  EXPECT_EQ(calls[2], "fsync " + dir.path());
}

// A link is followed, through relative targets, to the file that is replaced; the links
// stay links. The temporary file is made beside the real file (a rename across folders
// could cross file systems).
TEST(FileReplacement, ALinkedNameReplacesTheFileTheLinksLeadTo) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  dir.write("real/target.qdb", std::string("old"));
  std::filesystem::create_symlink("real/target.qdb", dir.file("middle"));
  std::filesystem::create_symlink("middle", dir.file("name.qdb"));
  SyncTrace::start();
  FileFailure failure;
  ASSERT_TRUE(replaceWith(dir.file("name.qdb"), "new", &failure)) << describeFailure(failure);
  const std::vector<std::string> calls = SyncTrace::stop();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("name.qdb")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("middle")));
  EXPECT_EQ(text(dir, "real/target.qdb"), "new");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(folderOf(calls[0].substr(6)), dir.file("real"));
  EXPECT_EQ(calls[2], "fsync " + dir.file("real"));

  // A link to a name not there yet makes the file there.
  std::filesystem::create_symlink("real/later.qdb", dir.file("later.qdb"));
  ASSERT_TRUE(replaceWith(dir.file("later.qdb"), "made", &failure));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("later.qdb")));
  EXPECT_EQ(text(dir, "real/later.qdb"), "made");
}

TEST(FileReplacement, TheNewFileKeepsTheOldOnesPermissionsOwnerAndGroup) {
  TempDir dir;
  dir.write("kept.bin", std::string("old"));
  chmod(dir.file("kept.bin").c_str(), 0604);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.file("kept.bin").c_str(), 65534, 65534), 0);
  }
  FileFailure failure;
  ASSERT_TRUE(replaceWith(dir.file("kept.bin"), "new", &failure));
  struct stat info {};
  ASSERT_EQ(stat(dir.file("kept.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  } else {
    EXPECT_EQ(info.st_uid, geteuid());  // another owner cannot be given without privilege
  }

  // A new name gets what a plain create gives: 0666 less the umask.
  const mode_t mask = umask(027);
  ASSERT_TRUE(replaceWith(dir.file("fresh.bin"), "new", &failure));
  umask(mask);
  ASSERT_EQ(stat(dir.file("fresh.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(FileReplacement, AbandonedOrRefusedLeavesEverythingAsItWas) {
  TempDir dir;
  dir.write("keep.bin", std::string("old"));
  {
    FileReplacement replacement;
    FileFailure failure;
    ASSERT_TRUE(replacement.begin(dir.file("keep.bin"), &failure));
    ASSERT_EQ(write(replacement.fd(), "half", 4), 4);
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);  // the temporary file beside it
  }                                             // gone without a commit
  EXPECT_EQ(text(dir, "keep.bin"), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.bin"});

  // Only a regular file is replaced: a FIFO or a folder under the name stays.
  ASSERT_EQ(mkfifo(dir.file("pipe.bmp").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.file("folder.bmp"));
  for (const char* name : {"pipe.bmp", "folder.bmp"}) {
    FileReplacement replacement;
    FileFailure failure;
    EXPECT_FALSE(replacement.begin(dir.file(name), &failure)) << name;
    EXPECT_EQ(failure.problem, FileProblem::NotRegularFile) << name;
  }
  // A folder that takes no new file says why.
  FileReplacement replacement;
  FileFailure failure;
  EXPECT_FALSE(replacement.begin(dir.file("no-such-folder/x.bmp"), &failure));
  EXPECT_STREQ(describeFailure(failure), "No such file or directory");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder.bmp", "keep.bin", "pipe.bmp"}));
}

// Content written through a stream in one go: the new content under the name, durably (the
// same syncs and rename), the first reason of a failure, and on any failure, the writer's
// own included, the old content kept and nothing left beside it.
TEST(FileReplacement, AStreamsContentReplacesTheFileOrNothing) {
  TempDir dir;
  dir.write("records.csv", std::string("old"));
  FileFailure failure;
  SyncTrace::start();
  ASSERT_TRUE(replaceFileWith(
      dir.file("records.csv"), [](std::FILE* file) { return std::fputs("a,b\n1,2\n", file) >= 0; }, &failure))
      << describeFailure(failure);
  const std::vector<std::string> calls = SyncTrace::stop();
  EXPECT_EQ(text(dir, "records.csv"), "a,b\n1,2\n");
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  EXPECT_EQ(calls[1].rfind("rename ", 0), 0u);
  EXPECT_EQ(calls[2], "fsync " + dir.path());

  EXPECT_FALSE(replaceFileWith(
      dir.file("records.csv"),
      [](std::FILE* file) {
        std::fputs("half", file);
        return false;  // the writer gives up part of the way
      },
      &failure));
  EXPECT_EQ(text(dir, "records.csv"), "a,b\n1,2\n");
  // A full disk: every write to /dev/full fails when the stream is flushed.
  if (access("/dev/full", W_OK) == 0) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(replaceFileWith(
        dir.file("records.csv"),
        [full](std::FILE* file) {
          std::fputs("x", file);
          std::fputs("x", full);
          // The stream given is the replacement's: it is flushed by replaceFileWith; the one
          // here shows what a full disk says.
          return std::fflush(full) == 0;
        },
        &failure));
    std::fclose(full);
    EXPECT_STREQ(describeFailure(failure), "No space left on device");
    EXPECT_EQ(text(dir, "records.csv"), "a,b\n1,2\n");
  }
  EXPECT_FALSE(replaceFileWith(
      dir.file("no-such-folder/x.csv"), [](std::FILE*) { return true; }, &failure));
  EXPECT_STREQ(describeFailure(failure), "No such file or directory");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"records.csv"});
}

}  // namespace
