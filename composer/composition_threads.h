// How many threads a composition step scores with. The result is the same for every count.
#pragma once

// Sets the count for the steps that follow (1 to 256; other values are brought into that
// range). Until set, availableThreads() (common/worker_threads.h). Under the scalar switch
// QUILTORA_SCALAR=1 steps always run on one thread.
void setCompositionThreads(int threads);
int compositionThreads();
