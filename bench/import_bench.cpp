// Importing a folder of photo-sized files: 100 BMP and 100 JPEG files of 1024 x 768, made
// once into a temporary folder, imported into a fresh database as quiltora-cli import does
// (the files read ahead on threads, inserted in name order). Reports files per second for
// one thread and for every thread the engine may use.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/directory_listing.h"
#include "common/thread_settings.h"
#include "common/worker_pool.h"
#include "database/database_file.h"
#include "database/directory_scan.h"
#include "database/parallel_import.h"
#include "imagefile/pixel_image.h"
#include "tests/builders/picture_builders.h"

namespace {

constexpr int kFilesOfEachType = 100;

// The folder, made on first use and removed when the program ends.
class PhotoFolder {
 public:
  PhotoFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quiltora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    for (int i = 0; i < kFilesOfEachType; ++i) {
      PixelImage* photo = makeStructuredPicture(1024, 768, static_cast<unsigned>(i));
      if (photo == nullptr) return;
      char name[32];
      std::snprintf(name, sizeof name, "photo%03d.bmp", i);
      write(name, bmpFileBytes(photo));
      std::snprintf(name, sizeof name, "photo%03d.jpg", i);
      write(name, jpegFileBytes(photo, 90));
      freePicture(photo);
    }
    std::vector<std::string> names;
    if (!listDirectory(path_, names)) return;
    for (const std::string& name : names) files_.push_back({name, joinScanPath(path_, name)});
  }
  ~PhotoFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::vector<ImportFile>& files() const { return files_; }

 private:
  void write(const char* name, const std::vector<std::uint8_t>& bytes) {
    if (std::FILE* f = std::fopen((path_ + "/" + name).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  std::string path_;
  std::vector<ImportFile> files_;
};

const PhotoFolder& photoFolder() {
  static const PhotoFolder folder;
  return folder;
}

void importFolder(benchmark::State& state, int threads) {
  const std::vector<ImportFile>& files = photoFolder().files();
  if (files.size() < 2 * kFilesOfEachType) {
    state.SkipWithError("the photo folder could not be made");
    return;
  }
  for (auto _ : state) {
    MiniPicDatabase database;
    WorkerPool pool(threads);
    ImportAhead* ahead = startImportAhead(files, &pool);
    if (ahead == nullptr) {
      state.SkipWithError("out of memory");
      return;
    }
    for (std::size_t i = 0; i < files.size(); ++i) importNextFile(*ahead, database);
    stopImportAhead(ahead);
    if (database.count != 2 * kFilesOfEachType) state.SkipWithError("not every file was imported");
  }
  state.counters["files_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * files.size()), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

void BM_ImportFolderOneThread(benchmark::State& state) { importFolder(state, 1); }
void BM_ImportFolderAllThreads(benchmark::State& state) { importFolder(state, availableThreads()); }

}  // namespace

BENCHMARK(BM_ImportFolderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ImportFolderAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
