// Copying text into the fixed-size texts the program keeps (names, paths, status texts).
#pragma once

#include <cstddef>

// Copies text into a fixed text of `size` bytes, cut to size - 1 characters, terminated.
// text may overlap destination.
void copyText(char* destination, std::size_t size, const char* text);
