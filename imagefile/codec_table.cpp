// The codec table: every picture type we know, how a file name chooses it, and which types
// become MiniPics. The database's name check and the choosers' filters are built from it.
#include <cctype>
#include <cstring>

#include "imagefile/codecs.h"

namespace {

// The first seven rows choose by a name's last three characters, as they always have; the
// rows after them only by the text after a name's last dot. GIF files are read (as
// targets) but never become MiniPics.
const CodecRow kCodecTable[] = {
    {"BMP", "bmp", "bmp", readBmp, newBmpEncoder, true},
    {"GIF", "gif", "gif", readGif, nullptr, false},
    {"JPEG", "jpg", "jpg jpeg jpe", readJpeg, newJpegEncoder, true},
    {"PCX", "pcx", "pcx", readPcx, nullptr, true},
    {"PNG", "png", "png", readPng, newPngEncoder, true},
    {"Netpbm", "ppm", "ppm pgm pbm pnm", readNetpbm, nullptr, true},
    {"TGA", "tga", "tga", readTga, nullptr, true},
    {"TIFF", "", "tif tiff", readTiff, newTiffEncoder, true},
    {"WebP", "", "webp", readWebp, nullptr, true},
    {"HEIF", "", "heic heif", readHeif, nullptr, true},
    {"AVIF", "", "avif", readHeif, nullptr, true},
};

bool equalIgnoringCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// True when extension (n characters) is one of the space-separated names of list.
bool listHas(const char* list, const char* extension, std::size_t n) {
  for (const char* p = list; *p != '\0';) {
    const char* end = std::strchr(p, ' ');
    const std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    if (length == n && equalIgnoringCase(p, extension, n)) return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

}  // namespace

std::span<const CodecRow> codecTable() { return kCodecTable; }

const CodecRow* findCodec(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n >= 3) {
    for (const CodecRow& row : kCodecTable)
      if (row.suffix[0] != '\0' && equalIgnoringCase(row.suffix, path + n - 3, 3)) return &row;
  }
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return nullptr;
  const std::size_t length = n - static_cast<std::size_t>(dot + 1 - path);
  if (length == 0) return nullptr;
  for (const CodecRow& row : kCodecTable)
    if (listHas(row.extensions, dot + 1, length)) return &row;
  return nullptr;
}
