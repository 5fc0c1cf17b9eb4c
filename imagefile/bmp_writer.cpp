// PLACEHOLDER until the writer is written.
#include "imagefile/codecs.h"

bool writeBmp(std::FILE*, const PixelImage*) { return false; }
