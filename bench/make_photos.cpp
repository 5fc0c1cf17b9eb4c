// Writes COUNT photo-sized baseline JPEG files (quality 90) of structured pictures into
// FOLDER, named photo0000.jpg on: the input of the import figure (cli_import.sh). Each file
// has a picture of its own; they are made on every core.
//
// make_photos FOLDER COUNT WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/picture_builders.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_photos FOLDER COUNT WIDTH HEIGHT\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  if (count <= 0 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "make_photos: COUNT, WIDTH and HEIGHT must be positive\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "make_photos: %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  std::vector<char> written(static_cast<std::size_t>(count), 0);
  WorkerPool pool(availableThreads());
  pool.runRanges(written.size(), pool.threads(), [&](int, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      PixelImage* photo = makeStructuredPicture(width, height, static_cast<unsigned>(i + 1));
      if (photo == nullptr) continue;
      const std::vector<std::uint8_t> bytes = jpegFileBytes(photo, 90);
      freePicture(photo);
      char name[32];
      std::snprintf(name, sizeof name, "/photo%04zu.jpg", i);
      if (std::FILE* f = std::fopen((folder + name).c_str(), "wb")) {
        const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        written[i] = std::fclose(f) == 0 && complete && !bytes.empty();
      }
    }
  });
  for (std::size_t i = 0; i < written.size(); ++i)
    if (!written[i]) {
      std::fprintf(stderr, "make_photos: photo %zu could not be written\n", i);
      return 1;
    }
  return 0;
}
