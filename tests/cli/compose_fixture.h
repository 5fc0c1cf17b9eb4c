// What the batch tool's compose tests share: command lines joined from parts, tiles and a
// target of their own colours, the database "db" imported from dir/tiles by the batch tool,
// and the engine's own run of the same inputs in the test's process, whose file the batch
// tool's must equal byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/engine_events.h"
#include "common/generator.h"
#include "composer/composition_run.h"
#include "database/database_file.h"
#include "tests/database/database_test_support.h"
#include "tests/database/picture_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

// A command line: args, then more, then last.
inline std::vector<std::string> joined(std::vector<std::string> args, const std::vector<std::string>& more,
                                       const std::vector<std::string>& last = {}) {
  args.insert(args.end(), more.begin(), more.end());
  args.insert(args.end(), last.begin(), last.end());
  return args;
}

// A 30 x 40 portrait tile: the colour plus x, y and x ^ y in its three channels.
inline Bytes portraitTile(Rgb colour) {
  return bmpFile(30, 40, [colour](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(colour.red + x), static_cast<std::uint8_t>(colour.green + y),
               static_cast<std::uint8_t>(colour.blue + (x ^ y))};
  });
}

// The 48 x 48 target: a smooth gradient from every corner.
inline Bytes gradientTarget() {
  return bmpFile(48, 48, [](int x, int y) {
    return Rgb{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 5),
               static_cast<std::uint8_t>(255 - x * 2 - y * 2)};
  });
}

// The batch tool's import of dir/tiles into the database "db".
inline void importTiles(const TempDir& dir) {
  const ProgramResult r = cli({"import", "db", "tiles"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The engine's run of dir/target.bmp from the database "db" in dir, as the batch tool would
// make it of these settings, placement and seed, saved as dir/result.
inline void composeInProcess(const TempDir& dir, const CompositionSettings& settings, const PlacementOptions& placement,
                             std::uint32_t seed, const char* result) {
  WorkingDirectory cwd(dir.path());
  installEngineEvents(EngineEvents{});
  MiniPicDatabase db("db");
  loadDatabase(db);
  Generator generator;
  generator.seed(seed);
  RunInputs in;
  in.database = &db;
  in.targetPath = "target.bmp";
  in.targetName = "target.bmp";
  in.resultName = result;
  in.settings = settings;
  in.placement = placement;
  in.generator = &generator;
  CompositionRun run;
  ASSERT_EQ(run.start(in), StartResult::Started);
  while (run.active()) run.step();
}
