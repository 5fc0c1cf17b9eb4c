// How many threads the engine may use, and whether the plain path is forced.
//
// Two environment variables, each read once when first needed and fixed from then on:
//  - QUILTORA_SCALAR=1 forces the plain one-thread path everywhere (tests compare it with
//    the fast one byte for byte).
//  - QUILTORA_THREADS=N (1 to 256) caps the worker threads, at most at the hardware threads;
//    unset, every hardware thread.
#pragma once

// True when QUILTORA_SCALAR is "1".
bool scalarPathForced();

// Threads the engine may run at once: 1 under the scalar switch, else QUILTORA_THREADS when
// it holds a whole number from 1 to 256 and the machine has that many hardware threads, else
// the hardware threads (at least 1, at most 256).
int availableThreads();

// The machine's hardware threads, from 1 to 256 whatever the environment says.
int hardwareThreads();

// The threads a caller that asks for requested (0: as many as there may be) gets: never more
// than availableThreads(), so QUILTORA_THREADS and the machine's size hold for every caller.
int threadsFor(int requested);
