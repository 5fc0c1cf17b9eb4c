#include "common/text_copy.h"

#include <cstdint>
#include <cstring>

#include "common/utf8.h"

void copyText(char* destination, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memmove(destination, text, n);
  destination[n] = '\0';
}

void copyWholeCharacters(char* destination, std::size_t size, const char* text) {
  if (size == 0) return;
  const std::size_t length = std::strlen(text);
  std::size_t n = length;
  if (n > size - 1) {
    n = size - 1;
    // The character that starts at most three bytes before the cut and runs past it.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
      std::uint32_t codePoint;
      const int run = utf8CharacterLength(bytes + n - back, length - (n - back), &codePoint);
      if (run > static_cast<int>(back)) {
        n -= back;
        break;
      }
      if ((bytes[n - back] & 0xC0) != 0x80) break;  // a lead or ASCII byte: nothing further back
    }
  }
  std::memmove(destination, text, n);
  destination[n] = '\0';
}
