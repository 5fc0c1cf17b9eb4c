// PLACEHOLDER until the reader is written.
#include "imagefile/codecs.h"

bool readPcx(const std::uint8_t*, std::size_t, PixelImage*) { return false; }
