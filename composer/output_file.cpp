// Writing a file under a temporary name beside it and renaming it into place.
#include "composer/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

bool writeFileInPlace(const char* path, const std::function<bool(std::FILE*)>& write) {
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  bool ok = write(file);
  ok = std::ferror(file) == 0 && ok;
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) {
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    ok = std::rename(temporary.c_str(), path) == 0;
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}
