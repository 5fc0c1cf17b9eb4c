// quiltora-cli convert INPUT OUTPUT: one picture file into another type.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "imagefile/codecs.h"
#include "imagefile/pixel_image.h"

const char* pictureReadFailure(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  const CodecRow* row = findCodec(path);
  if (row == nullptr) return "not a picture type this tool knows (by its last three characters)";
  if (row->reader == nullptr) return "pictures of this type cannot be read";
  return "not a readable picture of its type, or too large";
}

int runConvert(const CliContext&, int argc, char** argv) {
  if (argc != 2) return reportError(kExitUsage, "usage: quiltora-cli convert INPUT OUTPUT");
  const char* input = argv[0];
  const char* output = argv[1];
  const CodecRow* outputRow = findCodec(output);
  if (outputRow == nullptr || outputRow->writer == nullptr)
    return reportError(kExitInputOutput, "%s: pictures of this type cannot be written (only bmp)",
                       output);
  PixelImage* picture = loadPicture(input);
  if (picture == nullptr)
    return reportError(kExitInputOutput, "%s: %s", input, pictureReadFailure(input));
  const SaveResult saved = savePicture(picture, output);
  freePicture(picture);
  if (saved != SaveResult::Written)
    return reportError(kExitInputOutput, "%s: cannot be written: %s", output, std::strerror(errno));
  return kExitSuccess;
}
