#include "common/text_copy.h"

#include <cstring>

void copyText(char* destination, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memmove(destination, text, n);
  destination[n] = '\0';
}
