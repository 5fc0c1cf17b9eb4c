// A 64-bit digest of what a MiniPic record holds (landscape, the whole name field, the five
// levels; never its links), so that records in memory and in a file can be matched without
// keeping a second copy of the file. Equal records give equal digests; different records
// collide with a chance of about 2^-64 per pair.
#pragma once

#include <cstdint>

#include "database/minipic.h"

std::uint64_t recordDigest(const MiniPic& miniPic);
