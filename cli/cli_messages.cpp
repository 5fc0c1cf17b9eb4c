/*
 * Formats printf-style messages and writes each to stderr, followed by a newline. The two
 * reporting functions differ in prefix, quiet check and return value, and both hand their argument
 * list to one printer, which measures, formats, and then escapes the text when stderr is a
 * terminal. The escaping walks the text one UTF-8 character at a time.
 */
#include "cli/cli_messages.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/utf8.h"

namespace {

void appendEscaped(std::string& out, const unsigned char* bytes, int count) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    out += "\\x";
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
}

// The message of format, escaped when stderr is a terminal, then a newline, on stderr.
void printLine(const char* prefix, const char* format, va_list args) {
  // Measuring uses up a va_list, so the first pass reads a copy and args stays fresh for the
  // second.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // An empty message or a formatting error leaves just the terminating zero, so only the prefix
  // and newline are printed.
  std::vector<char> text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, args);
  const std::string shown = isatty(2) ? escapeControls(text.data()) : std::string(text.data());
  std::fputs(prefix, stderr);
  std::fputs(shown.c_str(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace

std::string escapeControls(const char* text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t left = std::char_traits<char>::length(text);
  while (left > 0) {
    std::uint32_t codePoint = 0;
    int run = utf8CharacterLength(bytes, left, &codePoint);
    if (run == 0) {
      // A byte of no UTF-8 character: a C1 control for a terminal that reads bytes.
      if (bytes[0] >= 0x80 && bytes[0] <= 0x9F) appendEscaped(out, bytes, 1);
      else out += static_cast<char>(bytes[0]);
      run = 1;
    } else if (codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F)) {
      // Every byte of the character is escaped: U+009B, stored as C2 9B, becomes \xc2\x9b.
      appendEscaped(out, bytes, run);
    } else {
      out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(run));
    }
    bytes += run;
    left -= static_cast<std::size_t>(run);
  }
  return out;
}

int reportError(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  printLine("quiltora-cli: ", format, args);
  va_end(args);
  return code;
}

void reportLine(const CliContext& context, const char* format, ...) {
  if (context.quiet) return;
  va_list args;
  va_start(args, format);
  printLine("", format, args);
  va_end(args);
}
