// Status line texts of the database: formatted into one 512-byte text, as the status line
// holds, then shown.
#pragma once

// Shows format with text in place of its one "%s"; cut to 511 characters.
void showStatusWith(const char* format, const char* text);
