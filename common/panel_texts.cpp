/*
 * Holds one shared set of panel texts, empty until written.
 */
#include "common/panel_texts.h"

#include <cstring>

PanelTexts& panelTexts() {
  static PanelTexts texts;
  return texts;
}

void copyText(char* destination, std::size_t size, const char* text) {
  if (size == 0) return;
  std::size_t n = std::strlen(text);
  // Size 4 cuts "mosaic" to "mos".
  if (n > size - 1) n = size - 1;
  std::memmove(destination, text, n);
  destination[n] = '\0';
}
