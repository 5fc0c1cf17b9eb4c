// UTF-8 as file names carry it, for cutting names without splitting a character and for
// showing them safely. Names are bytes: anything that is not well-formed UTF-8 is left to the
// caller to keep as it is.
#pragma once

#include <cstddef>
#include <cstdint>

// The length (1 to 4) of the well-formed UTF-8 character at text, which has `available`
// bytes, with its code point in *codePoint; 0 when the bytes there are not one (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut off).
int utf8CharacterLength(const unsigned char* text, std::size_t available, std::uint32_t* codePoint);
