// The records of a finished run with the per-cell record (RunInputs::placement.recordCells):
// the manifest, one row per cell, and the credits, one row per MiniPic used. Both are CSV
// files, or JSON when the name ends in ".json" (any letter case).
//
// Manifest, CSV: a heading line, then one line per cell, row by row, left to right:
//   column,row,minipic,index,mode,mirrored,score
//   column, row  the cell, from 0
//   minipic      the MiniPic's name; empty where no MiniPic reached the cell
//   index        its place in the database list, counted from 1 as `quiltora-cli list` does
//   mode         fade-black, fade-white, tint or hue: the adjustment it was painted with
//   mirrored     1 when painted mirrored, else 0
//   score        its score against the cell (lower is closer)
// index, mode, mirrored and score are empty where no MiniPic reached the cell. JSON holds the
// same as {"columns":C,"rows":R,"tileWidth":W,"tileHeight":H,"cells":[{"column":0,"row":0,
// "minipic":"name","index":1,"mode":"tint","mirrored":false,"score":123}, ...]} with null for
// the empty fields.
//
// Credits, CSV: "minipic,index,cells", one line per MiniPic that fills a cell, in database
// order, cells being how many it fills. JSON: {"minipics":[{"minipic":"name","index":1,
// "cells":3}, ...]}.
//
// Names are written as stored. In CSV a name with a comma, a quote or a line break is quoted
// (quotes doubled); in JSON every byte that is not part of valid UTF-8 is written as the
// character of that number (\u00XX), so the file is always valid JSON.
#pragma once

#include "common/file_failure.h"
#include "composer/composition_run.h"

// Whether the run has a per-cell record to write from.
bool hasCellRecord(const CompositionRun& run);

// The adjustment mode's name in the manifest ("fade-black", "fade-white", "tint", "hue").
const char* modeName(int mode);

// Write the files as the mosaic is saved (common/file_replacement.h): under a short
// temporary name beside the real file, synced, renamed over it, the folder synced, the
// temporary file removed on failure and on SIGINT or SIGTERM. False when the run has no
// record (failure untouched) or the write fails (the reason in *failure, when given; an
// older file of the name is kept).
bool writeManifest(const CompositionRun& run, const char* path, FileFailure* failure = nullptr);
bool writeCredits(const CompositionRun& run, const char* path, FileFailure* failure = nullptr);
