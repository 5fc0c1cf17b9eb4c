// Writing the manifest and the credits from a run's per-cell record (placement_files.h).
#include "composer/placement_files.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "common/file_replacement.h"

namespace {

// Compares the last five characters, lowercased one by one, so "out.JSON" matches and a bare
// ".json" does too. The length check must come first, or tail would point before the start of a
// shorter path.
bool endsWithJson(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n < 5) return false;
  const char* tail = path + n - 5;
  const char json[] = ".json";
  for (int i = 0; i < 5; ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != json[i]) return false;
  return true;
}

// A name such as a"b comes out as "a""b", while one with no comma, quote or line break is written
// bare.
void csvField(std::FILE* file, const char* text) {
  if (std::strpbrk(text, ",\"\r\n") == nullptr) {
    std::fputs(text, file);
    return;
  }
  std::fputc('"', file);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"') std::fputc('"', file);
    std::fputc(*c, file);
  }
  std::fputc('"', file);
}

// The length of the valid UTF-8 sequence at text (whose bytes run to a zero), or 0.
int utf8Length(const unsigned char* text) {
  // The lead byte gives the length and the top bits of the value. 0xC0 and 0xC1 could only start
  // overlong forms and 0xF5 upwards would pass U+10FFFF, so the ranges leave them out.
  const unsigned char b = text[0];
  int length;
  std::uint32_t value;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    value = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    value = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    value = b & 0x07u;
  } else return 0;
  for (int i = 1; i < length; ++i) {
    if ((text[i] & 0xC0u) != 0x80u) return 0;  // the zero ends it too
    // Each further byte adds six bits: ED A0 80 gives 0xD, then 0x360, then 0xD800, a surrogate,
    // which the check below refuses.
    value = (value << 6) | (text[i] & 0x3Fu);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  return length;
}

void jsonString(std::FILE* file, const char* text) {
  std::fputc('"', file);
  const auto* c = reinterpret_cast<const unsigned char*>(text);
  while (*c != '\0') {
    if (*c == '"' || *c == '\\') {
      std::fputc('\\', file);
      std::fputc(*c++, file);
    } else if (*c < 0x20 || *c == 0x7F) {
      std::fprintf(file, "\\u%04x", *c++);
    } else if (*c < 0x80) {
      std::fputc(*c++, file);
    } else if (const int n = utf8Length(c)) {
      std::fwrite(c, 1, static_cast<std::size_t>(n), file);
      c += n;
    } else {
      std::fprintf(file, "\\u%04x", *c++);
    }
  }
  std::fputc('"', file);
}

// There is no range check: place counts from 0 and must not be negative, so the manifest asks for
// a name only when the cell was reached.
const char* nameOf(const CompositionRun& run, std::int32_t place) { return run.miniPicsInOrder[place]->name; }

bool writeManifestTo(const CompositionRun& run, std::FILE* file, bool json) {
  const std::size_t across = static_cast<std::size_t>(run.cellsAcross);
  const std::size_t cells = across * static_cast<std::size_t>(run.cellsDown);
  if (json)
    std::fprintf(file, "{\"columns\":%d,\"rows\":%d,\"tileWidth\":%d,\"tileHeight\":%d,\"cells\":[", run.cellsAcross,
                 run.cellsDown, run.tileWidth, run.tileHeight);
  else std::fputs("column,row,minipic,index,mode,mirrored,score\n", file);
  for (std::size_t c = 0; c < cells; ++c) {
    const CellPlacement& cell = run.cellRecord[c];
    // The record is row-major: with 5 cells across, c = 7 is column 2, row 1.
    const unsigned long column = c % across, row = c / across;
    const bool reached = cell.miniPic >= 0;
    if (json) {
      // The comma goes before every cell but the first, so none trails the last one, which JSON
      // would refuse.
      std::fprintf(file, "%s\n{\"column\":%lu,\"row\":%lu,\"minipic\":", c == 0 ? "" : ",", column, row);
      jsonString(file, reached ? nameOf(run, cell.miniPic) : "");
      if (reached)
        std::fprintf(file, ",\"index\":%d,\"mode\":\"%s\",\"mirrored\":%s,\"score\":%d}", cell.miniPic + 1,
                     modeName(cell.mode), cell.mirrored ? "true" : "false", cell.score);
      else std::fputs(",\"index\":null,\"mode\":null,\"mirrored\":null,\"score\":null}", file);
    } else {
      std::fprintf(file, "%lu,%lu,", column, row);
      if (reached) {
        csvField(file, nameOf(run, cell.miniPic));
        std::fprintf(file, ",%d,%s,%d,%d\n", cell.miniPic + 1, modeName(cell.mode), cell.mirrored, cell.score);
      } else {
        // Four commas after the two already written part seven fields, the last five of them
        // empty.
        std::fputs(",,,,\n", file);
      }
    }
  }
  if (json) std::fputs("\n]}\n", file);
  return true;
}

bool writeCreditsTo(const CompositionRun& run, std::FILE* file, bool json) {
  const std::size_t cells = static_cast<std::size_t>(run.cellsAcross) * static_cast<std::size_t>(run.cellsDown);
  // The extra entry keeps the request above zero when the run has no MiniPics.
  AlignedArray<std::int64_t> uses = alignedArray<std::int64_t>(static_cast<std::size_t>(run.miniPicCount) + 1);
  if (uses == nullptr) return false;
  for (std::int32_t p = 0; p < run.miniPicCount; ++p) uses[static_cast<std::size_t>(p)] = 0;
  for (std::size_t c = 0; c < cells; ++c)
    if (run.cellRecord[c].miniPic >= 0) ++uses[static_cast<std::size_t>(run.cellRecord[c].miniPic)];
  std::fputs(json ? "{\"minipics\":[" : "minipic,index,cells\n", file);
  // Tracks the first entry written, not p == 0: MiniPic 0 may fill no cell and be skipped, and the
  // next one must still go without a comma.
  bool first = true;
  for (std::int32_t p = 0; p < run.miniPicCount; ++p) {
    const std::int64_t n = uses[static_cast<std::size_t>(p)];
    if (n == 0) continue;
    if (json) {
      std::fprintf(file, "%s\n{\"minipic\":", first ? "" : ",");
      jsonString(file, nameOf(run, p));
      std::fprintf(file, ",\"index\":%d,\"cells\":%lld}", p + 1, static_cast<long long>(n));
    } else {
      csvField(file, nameOf(run, p));
      std::fprintf(file, ",%d,%lld\n", p + 1, static_cast<long long>(n));
    }
    first = false;
  }
  if (json) std::fputs("\n]}\n", file);
  return true;
}

}  // namespace

// The writers index both arrays unchecked, and a negative dimension would turn into a huge count
// when cast to size_t.
bool hasCellRecord(const CompositionRun& run) {
  return run.cellRecord != nullptr && run.miniPicsInOrder != nullptr && run.cellsAcross > 0 && run.cellsDown > 0;
}

const char* modeName(int mode) {
  // Indexed by the mode's number, so the order must follow AdjustmentMode. A mode added to the
  // count without a name here would give a null pointer, not "".
  static const char* const kNames[kAdjustmentModeCount] = {"fade-black", "fade-white", "tint", "hue"};
  return mode >= 0 && mode < kAdjustmentModeCount ? kNames[mode] : "";
}

bool writeManifest(const CompositionRun& run, const char* path, FileFailure* failure) {
  if (!hasCellRecord(run)) return false;
  // The format is settled from the final path, since the writing itself goes to a temporary name.
  const bool json = endsWithJson(path);
  return replaceFileWith(
      path, [&](std::FILE* file) { return writeManifestTo(run, file, json); }, failure);
}

bool writeCredits(const CompositionRun& run, const char* path, FileFailure* failure) {
  if (!hasCellRecord(run)) return false;
  const bool json = endsWithJson(path);
  return replaceFileWith(
      path, [&](std::FILE* file) { return writeCreditsTo(run, file, json); }, failure);
}
