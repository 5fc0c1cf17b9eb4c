// The orientation tag of EXIF data, read with libexif.
#include <libexif/exif-data.h>

#include <cstring>
#include <vector>

#include "imagefile/upright_colour.h"

namespace {

constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// EXIF data beyond this is not what a camera writes; it is not looked at.
constexpr std::size_t kMaxExifBytes = std::size_t{1} << 24;

}  // namespace

int exifOrientation(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 8 || size > kMaxExifBytes) return 1;
  // libexif takes EXIF data behind its "Exif\0\0" header; PNG and WebP store it without.
  std::vector<std::uint8_t> withHeader;
  if (std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0) {
    withHeader.assign(kExifHeader, kExifHeader + sizeof kExifHeader);
    withHeader.insert(withHeader.end(), data, data + size);
    data = withHeader.data();
    size = withHeader.size();
  }
  ExifData* exif = exif_data_new();
  if (exif == nullptr) return 1;
  // Read what is there; add and change nothing.
  exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(exif, data, static_cast<unsigned int>(size));
  int orientation = 1;
  ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data != nullptr &&
      entry->size >= 2) {
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    if (value >= 1 && value <= 8) orientation = value;
  }
  exif_data_unref(exif);
  return orientation;
}
