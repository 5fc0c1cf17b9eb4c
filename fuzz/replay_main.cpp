// Replays inputs through a fuzz target without libFuzzer, so every target doubles as a
// regression test:
//   replay_<target> [--expect=decoded|--expect=refused] PATH...
// Each PATH is a file or a folder whose files are replayed in name order. With --expect,
// every input must have that outcome. Exit code 0 when all went as expected, 1 otherwise;
// a broken contract or a sanitizer report ends the program at once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace {

enum class Expectation { Any, Decoded, Refused };

bool readFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Replays one file; false when it cannot be read or its outcome is not the expected one.
bool replayFile(const std::string& path, Expectation expectation) {
  std::vector<std::uint8_t> bytes;
  if (!readFile(path, &bytes)) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    return false;
  }
  const FuzzOutcome outcome = fuzzOneInput(bytes.data(), bytes.size());
  const bool decoded = outcome == FuzzOutcome::Decoded;
  std::printf("%s: %s\n", path.c_str(), decoded ? "decoded" : "refused");
  if (expectation == Expectation::Decoded && !decoded) {
    std::fprintf(stderr, "%s: refused, expected decoded\n", path.c_str());
    return false;
  }
  if (expectation == Expectation::Refused && decoded) {
    std::fprintf(stderr, "%s: decoded, expected refused\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Expectation expectation = Expectation::Any;
  std::vector<std::string> files;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--expect=decoded") == 0) {
      expectation = Expectation::Decoded;
      continue;
    }
    if (std::strcmp(argv[i], "--expect=refused") == 0) {
      expectation = Expectation::Refused;
      continue;
    }
    std::error_code error;
    if (std::filesystem::is_directory(argv[i], error)) {
      std::vector<std::string> inFolder;
      for (const auto& entry : std::filesystem::directory_iterator(argv[i], error))
        if (entry.is_regular_file()) inFolder.push_back(entry.path().string());
      std::sort(inFolder.begin(), inFolder.end());
      files.insert(files.end(), inFolder.begin(), inFolder.end());
    } else if (std::filesystem::exists(argv[i], error)) {
      files.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
      ok = false;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s [--expect=decoded|--expect=refused] PATH...\n", argv[0]);
    return 1;
  }
  for (const std::string& file : files) ok = replayFile(file, expectation) && ok;
  std::printf("%zu inputs replayed\n", files.size());
  return ok ? 0 : 1;
}
