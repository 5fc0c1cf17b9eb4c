// Icon 1: a small quilt of coloured patches, drawn at any size (the same drawing as the
// installed PNG icons).
#pragma once

#include <cstdint>

// Fills size x size pixels, 4 bytes each in the order red, green, blue, alpha, rows from
// the top. size must be at least 16.
void drawProgramIcon(int size, std::uint8_t* rgba);
