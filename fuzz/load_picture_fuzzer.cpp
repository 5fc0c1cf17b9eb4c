// Fuzz target: loadPicture over the input stored under every extension of the codec table
// (and one it does not know). Each name is a link to the one input file, made once per
// process, so an input is written once and read once per name. The result of each
// readable type must match its reader run on the same bytes in memory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_allocation.h"
#include "fuzz/reader_checks.h"

namespace {

struct NamedType {
  const char* name;
  PictureReader reader;  // nullptr: loadPicture must give none
};

const NamedType kNames[] = {
    {"in.bmp", readBmp},    {"in.GIF", readGif},   {"in.jpg", readJpeg},  {"in.pcx", readPcx},  {"in.png", readPng},
    {"in.ppm", readNetpbm}, {"in.tga", readTga},   {"in.Jpeg", readJpeg}, {"in.tif", readTiff}, {"in.webp", readWebp},
    {"in.HEIC", readHeif},  {"in.avif", readHeif}, {"in.txt", nullptr},
};

std::string folder;

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Creates the folder with the input file and its links on the first call.
void prepareFolder() {
  if (!folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "quiltora-fuzz-XXXXXX").string();
  checkContract(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
  folder = pattern;
  std::atexit(removeFolder);
  for (const NamedType& type : kNames)
    checkContract(symlink("input", (folder + "/" + type.name).c_str()) == 0, "no link");
}

bool samePixels(const PixelImage& a, const PixelImage& b) {
  if (a.width != b.width || a.height != b.height) return false;
  const std::size_t bytes = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4;
  return std::memcmp(a.pixels, b.pixels, bytes) == 0;
}

}  // namespace

FuzzOutcome fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  installFuzzAllocation();
  prepareFolder();
  const std::string input = folder + "/input";
  std::FILE* file = std::fopen(input.c_str(), "wb");
  checkContract(file != nullptr, "input file cannot be created");
  checkContract((size == 0 || std::fwrite(data, 1, size, file) == size) && std::fclose(file) == 0,
                "input file cannot be written");

  FuzzOutcome outcome = FuzzOutcome::Refused;
  for (const NamedType& type : kNames) {
    const long before = liveFuzzBlocks();
    PixelImage* loaded = loadPicture((folder + "/" + type.name).c_str());
    if (loaded == nullptr) {
      checkContract(liveFuzzBlocks() == before, "a failed load left blocks allocated");
    } else {
      checkContract(type.reader != nullptr, "a type without a reader was loaded");
      checkContract(liveFuzzBlocks() == before + 2, "a loaded picture holds more than record and pixels");
      outcome = FuzzOutcome::Decoded;
    }
    if (type.reader != nullptr) {
      PixelImage direct;
      const bool decoded = type.reader(data, size, &direct);
      checkContract(decoded == (loaded != nullptr), "loadPicture and its reader disagree");
      if (decoded) {
        checkContract(samePixels(*loaded, direct), "loadPicture and its reader give other pixels");
        hookRelease(direct.pixels);
      }
    }
    freePicture(loaded);
    checkContract(liveFuzzBlocks() == before, "freePicture left blocks allocated");
  }
  return outcome;
}
