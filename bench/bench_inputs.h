// The inputs of the benchmarks' whole runs: the MiniPics of their generated libraries, each
// made from a structured picture of its own with its levels resampled as an import
// resamples a photo; a folder holding the runs' target; and the inputs of a run.
#pragma once

#include <string>

#include "common/generator.h"
#include "common/worker_pool.h"
#include "composer/composition_run.h"
#include "database/minipic.h"

// MiniPic n: from a picture of (90 + n % 7) x (120 + n % 11) pixels, or the other way round
// when landscape, seeded with n + 1, and named by nameFormat (a printf format taking n).
// Null when memory ran out.
MiniPic* structuredMiniPic(int n, bool landscape, const char* nameFormat);

// A folder made afresh for a benchmark's files (/tmp/quiltora-NAME-XXXXXX) holding the
// target of its runs, a 640 x 480 structured picture saved as target.bmp (targetIn). Empty
// when either could not be made.
std::string makeRunFolder(const char* name);
std::string targetIn(const std::string& folder);

// A run of the target at targetPath, named target.bmp as the panel names a chosen file, from
// database into the file result, drawing from generator and scoring on pool. The strings
// must outlive the run.
RunInputs runInputs(const MiniPicDatabase& database, const std::string& targetPath, const std::string& result,
                    const CompositionSettings& settings, Generator& generator, WorkerPool& pool);
