// The status line under the preview, and the one buffer every status message is formatted in.
#pragma once

#include <cstddef>

constexpr std::size_t kStatusTextBytes = 512;

// Shows text in the status line, replacing what was there.
void setStatus(const char* text);

// Formats into the state's status buffer (cut to 511 characters) and shows it.
void showStatusFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
