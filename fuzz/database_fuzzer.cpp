// Fuzz target: loadDatabase over the input stored as a database file. The list it builds
// must hold, newest first, every whole entry the file starts with, with sound links and
// terminated names.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "database/database_file.h"
#include "fuzz/fuzz_target.h"

namespace {

// Where the levels start in a file entry: behind the marker, the two links, the orientation
// and the name.
constexpr std::size_t kLevelsInEntry = 1 + 4 + 4 + 4 + kNameBytes;

std::string folder;

void removeFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The folder for the input file, made on the first call.
void prepareFolder() {
  if (!folder.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "quiltora-fuzz-XXXXXX").string();
  checkContract(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
  folder = pattern;
  std::atexit(removeFolder);
}

// Whole entries at the start of the file: each a marker 0xFF and a full record.
std::int32_t wholeEntries(const std::uint8_t* data, std::size_t size) {
  std::int32_t count = 0;
  for (std::size_t at = 0; at < size && data[at] == 0xFF && size - at >= kDatabaseEntryBytes; at += kDatabaseEntryBytes)
    ++count;
  return count;
}

}  // namespace

FuzzOutcome fuzzOneInput(const std::uint8_t* data, std::size_t size) {
  prepareFolder();
  const std::string path = folder + "/input.qdb";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  checkContract(file != nullptr, "input file cannot be created");
  checkContract((size == 0 || std::fwrite(data, 1, size, file) == size) && std::fclose(file) == 0,
                "input file cannot be written");

  MiniPicDatabase loaded(path.c_str());
  checkContract(loadDatabase(loaded).fileRead, "the input file cannot be opened");
  const MiniPicDatabase* database = &loaded;
  const std::int32_t expected = wholeEntries(data, size);
  checkContract(database->count == expected, "the count is not the number of whole entries");

  std::int32_t walked = 0;
  const MiniPic* previous = nullptr;
  for (const MiniPic* m = database->head; m != nullptr; m = m->next) {
    checkContract(m->prev == previous, "a broken prev link");
    checkContract(std::memchr(m->name, '\0', kNameBytes) != nullptr, "a name without terminator");
    // The list is newest first: the k-th MiniPic is the file's entry count - 1 - k.
    const std::size_t entry = static_cast<std::size_t>(expected - 1 - walked) * kDatabaseEntryBytes;
    checkContract(std::memcmp(m->levels, data + entry + kLevelsInEntry, kLevelsBytes) == 0,
                  "a MiniPic's levels are not its entry's");
    previous = m;
    checkContract(++walked <= expected, "the list is longer than the count");
  }
  checkContract(walked == expected, "the list is shorter than the count");
  loaded.clear();
  checkContract(loaded.head == nullptr && loaded.count == 0, "MiniPics are left after a release");
  return expected > 0 ? FuzzOutcome::Decoded : FuzzOutcome::Refused;
}
