// A mosaic through the engine's API: every picture of FOLDER becomes a MiniPic, and TARGET is
// rebuilt from them with the initial settings into OUTPUT (a .bmp file).
//   mosaic_from_folder FOLDER TARGET OUTPUT
#include <cstdio>
#include <string>
#include <vector>

#include "quiltora.h"

int main(int argc, char** argv) {
  if (argc != 4) return std::fprintf(stderr, "usage: %s FOLDER TARGET OUTPUT\n", argv[0]), 2;
  setAllocationHooks(alignedAllocate, alignedRelease);

  MiniPicDatabase database("example");
  std::vector<std::string> names;
  if (!listDirectory(argv[1], names)) return std::fprintf(stderr, "%s: cannot be listed\n", argv[1]), 1;
  for (const std::string& name : names) importPictureFile(database, name.c_str(), joinScanPath(argv[1], name).c_str());

  WorkerPool pool(availableThreads());
  Generator generator;
  generator.seed(1);
  RunInputs inputs;
  inputs.database = &database;
  inputs.targetPath = argv[2];
  inputs.targetName = argv[2];
  inputs.resultName = argv[3];
  inputs.settings = initialCompositionSettings();
  inputs.generator = &generator;
  inputs.pool = &pool;
  CompositionRun run;
  if (run.start(inputs) != StartResult::Started) return std::fprintf(stderr, "no run\n"), 1;
  while (run.active()) run.step();
  std::printf("%d MiniPics, %lld placed, saved: %s\n", database.count, static_cast<long long>(run.placements),
              run.ending().save == SaveResult::Written ? "yes" : "no");
  return run.ending().save == SaveResult::Written ? 0 : 1;
}
