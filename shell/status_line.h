// The status line under the preview, and the one buffer every status message is formatted in.
#pragma once

#include <cstddef>

constexpr std::size_t kStatusTextBytes = 512;

// The shared 512-byte buffer for formatting status messages.
char* statusText();

// Shows text in the status line, replacing what was there.
void setStatus(const char* text);

// Formats into statusText() (cut to 511 characters) and shows it.
void showStatusFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
