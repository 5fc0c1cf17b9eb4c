// The engine's API in one include: what the batch tool, the desktop program, the tests and
// the benchmarks build on. A program using the engine
//   1. installs the allocation hooks (setAllocationHooks(alignedAllocate, alignedRelease))
//      and, if it wants to hear what the engine does, an event table (installEngineEvents);
//   2. makes a MiniPicDatabase, loads it (loadDatabase) and adds pictures (importPictureFile,
//      or startImportAhead / importNextFile on a WorkerPool), and saves it (saveDatabase);
//   3. fills RunInputs (the database, the target, the result name, CompositionSettings, a
//      Generator and a WorkerPool) and calls CompositionRun::start, then step() until the
//      run is no longer active; run.ending() says how it ended.
// examples/mosaic_from_folder.cpp does all three in about thirty lines.
//
// Nothing here keeps state between calls but the installed event table and allocation hooks:
// every database, run, pool and generator belongs to its caller, so a program may hold as
// many as it likes.
#pragma once

#include "common/aligned_buffer.h"      // the allocation pair for pictures and MiniPics
#include "common/directory_listing.h"   // a folder's entries in a reproducible order
#include "common/engine_events.h"       // what the engine tells: status, pictures, database, ...
#include "common/generator.h"           // the acceptance rule's random generator
#include "common/thread_settings.h"     // QUILTORA_SCALAR, QUILTORA_THREADS
#include "common/worker_pool.h"         // the threads a caller lends the engine
#include "composer/composition_run.h"   // a generation run
#include "database/database_editing.h"  // adding a file, removing a MiniPic, saved at once
#include "database/database_file.h"     // the database file: load and save
#include "database/directory_scan.h"    // a folder imported one entry per step
#include "database/minipic_import.h"    // one picture file into a MiniPic
#include "database/parallel_import.h"   // many files, read ahead on a pool
#include "imagefile/owned_picture.h"    // pictures with one owner
#include "imagefile/pixel_image.h"      // pictures in memory, loading and saving them
#include "resample/resample.h"          // a picture of an exact size from another
