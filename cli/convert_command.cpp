// quiltora-cli convert INPUT OUTPUT [--quality N]: one picture file into another type.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

// Looks for the reason after a read has already failed, from the general to the particular: the
// file itself, its kind, the permission, then the type its name gives. The last text is what
// remains when none of these explains it. A strerror text may be overwritten by a later call, so
// print the result at once.
const char* pictureReadFailure(const char* path) {
  // Looked at, never opened: opening a FIFO would wait for a writer.
  struct stat info {};
  if (stat(path, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (access(path, R_OK) != 0) return std::strerror(errno);
  const CodecRow* row = findCodec(path);
  if (row == nullptr) return "not a picture type this tool knows (by its name's ending)";
  if (row->reader == nullptr) return "pictures of this type cannot be read";
  return "not a readable picture of its type, or too large";
}

std::string writableTypes() {
  std::string list;
  for (const CodecRow& row : codecTable()) {
    if (row.encoder == nullptr) continue;
    if (!list.empty()) list += ", ";
    // Takes the first ending of a row's space-separated list, or the whole text when it holds no
    // space.
    list.append(row.extensions, std::strcspn(row.extensions, " "));
  }
  return list;
}

bool readQuality(const char* value, int* quality, int* exitCode) {
  char* end = nullptr;
  errno = 0;
  // strtol alone would accept leading blanks, a sign or trailing text, so the test below wants a
  // digit first and nothing left over: "80" passes, while " 80", "+80", "80x" and "" fail.
  const long n = std::strtol(value, &end, 10);
  if (value[0] < '0' || value[0] > '9' || *end != '\0' || errno != 0 || n < 1 || n > 100) {
    *exitCode = reportError(kExitUsage, "--quality %s: expected a whole number from 1 to 100", value);
    return false;
  }
  *quality = static_cast<int>(n);
  return true;
}

int runConvert(const CliContext&, int argc, char** argv) {
  const char* files[2] = {nullptr, nullptr};
  int fileCount = 0;
  SaveOptions options;
  int exitCode = kExitSuccess;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quality" || argument.rfind("--quality=", 0) == 0) {
      // The joined form skips the 10 characters of "--quality="; with nothing after them the value
      // is "", which readQuality refuses.
      const char* value = argument == "--quality" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 10;
      if (value == nullptr) return reportError(kExitUsage, "--quality needs a value (1 to 100)");
      if (!readQuality(value, &options.quality, &exitCode)) return exitCode;
    } else if (fileCount < 2) {
      files[fileCount++] = argv[i];
    } else {
      // Stays at 3 however many names follow, so files is never written past its end and the usage
      // check below fails.
      fileCount = 3;
    }
  }
  if (fileCount != 2) return reportError(kExitUsage, "usage: quiltora-cli convert INPUT OUTPUT [--quality N]");
  const char* input = files[0];
  const char* output = files[1];
  const CodecRow* outputRow = findCodec(output);
  // Checked before the input is loaded, so an unsuitable output name costs no decoding.
  if (outputRow == nullptr || outputRow->encoder == nullptr)
    return reportError(kExitInputOutput, "%s: pictures of this type cannot be written (%s)", output,
                       writableTypes().c_str());
  PixelImage* picture = loadPicture(input);
  if (picture == nullptr) return reportError(kExitInputOutput, "%s: %s", input, pictureReadFailure(input));
  // The BMP and TIFF writers write a large picture on the pool's threads; the bytes are the
  // same.
  WorkerPool pool(threadsFor(0));
  options.pool = &pool;
  // Cleared so that a failure that sets no errno is not reported with an older reason.
  errno = 0;
  const SaveResult saved = savePicture(picture, output, options);
  // Kept before freePicture, which may change errno.
  const int error = errno;
  freePicture(picture);
  if (saved != SaveResult::Written)
    return reportError(kExitInputOutput, "%s: cannot be written%s%s", output, error ? ": " : "",
                       error ? std::strerror(error) : "");
  return kExitSuccess;
}
