// Copying text into the fixed-size texts the program keeps (names, paths, status texts).
#pragma once

#include <cstddef>

// Copies text into a fixed text of `size` bytes, cut to size - 1 characters, terminated.
// text may overlap destination.
void copyText(char* destination, std::size_t size, const char* text);

// As copyText, but a UTF-8 character that the cut would split is left out whole, so the
// copy ends on a character boundary. Where the cut splits no well-formed character (ASCII,
// or bytes that are not UTF-8) the copy is copyText's, byte for byte.
void copyWholeCharacters(char* destination, std::size_t size, const char* text);
