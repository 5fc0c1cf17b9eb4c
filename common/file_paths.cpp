/*
 * Follows symbolic links one at a time with lstat and readlink until the name is no link or does
 * not exist, and splits paths at their last slash purely as text.
 */
#include "common/file_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

bool resolveFinalLinks(const std::string& path, std::string* real, FileFailure* failure) {
  std::string current = path;
  // Bounds link cycles: up to 40 links are followed, and a 41st ends in ELOOP.
  for (int depth = 0; depth <= 40; ++depth) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0) {
      // A missing name is a valid answer, since the file may be about to be created.
      if (errno != ENOENT) {
        *failure = FileFailure::system(errno);
        return false;
      }
      *real = current;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      *real = current;
      return true;
    }
    // Some file systems report size 0 for a link, hence the fallback of 255. The spare bytes let a
    // result that fills the buffer be recognised as possibly cut off.
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 2);
    const ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      *failure = FileFailure::system(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string link(target.data(), static_cast<std::size_t>(n));
    if (link.empty()) {
      *failure = FileFailure::system(ENOENT);
      return false;
    }
    // A relative target starts from the link's folder: "/a/b" pointing to "c" becomes "/a/c".
    current = link[0] == '/' ? link : besidePath(current, link);
  }
  *failure = FileFailure::system(ELOOP);
  return false;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string besidePath(const std::string& path, const std::string& name) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}
