// Status line texts of a generation run, formatted into one 512-byte text as the status
// line holds (longer texts are cut), then shown.
#pragma once

void showRunStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
