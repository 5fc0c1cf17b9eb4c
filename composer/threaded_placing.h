// Scoring ahead and placing in order. While the calling thread places one offer of a pass
// (the acceptance rule in cell and mode order, and the painting), the pool's threads score
// the chunks of the offers after it, up to the run's look-ahead; so in the desktop program
// a step finds its scores made and only places. Who scores a chunk does not change its
// scores, the draws stay in cell order on the calling thread and every cell is painted in
// offer order, so the bytes are those of one thread scoring and placing one offer after the
// other.
#pragma once

#include <cstdint>

#include "composer/offer.h"
#include "composer/run_tuning.h"

// The pass under way as the steps offer it: its offers (the MiniPics of the run's
// orientation, in list order), their scores and the threads making them.
class ScoreAhead;

// Begins scoring the run's current pass from first (the MiniPic the next step offers, of the
// run's orientation): the pass's scoring prepared, the first offers laid out and, with a
// pool of more than one thread, its threads scoring them. Null when there is no memory for
// even one offer's buffers.
ScoreAhead* beginScoreAhead(CompositionRun& run, const MiniPic& first);

// True when miniPic is the offer the next call of placeOffer takes.
bool offersNext(const ScoreAhead& ahead, const MiniPic& miniPic);

// Places the next offer of the pass (offersNext): waits for its chunks to be scored, or
// scores those nobody has begun, and runs the rule over its cells in order as each chunk is
// ready, painting into the run's mosaic; adds what it painted to placed. With the pool's
// threads painting, its paintings may still be under way when it returns (finishPaintings);
// the buffers of the offer before it then take the next offer beyond the look-ahead.
void placeOffer(ScoreAhead& ahead, PlacedCells& placed);

// Paints what is left of the placed offers' paintings and waits for those under way: the
// run's mosaic is then whole. Stopping the pass's scoring (ScoreAheadHandle::reset) does it
// too.
void finishPaintings(ScoreAhead& ahead);

// True when every offer of the pass has been placed.
bool allPlaced(const ScoreAhead& ahead);

// The most a pass's scoring holds, for a run's plan: the ring of offers' buffers, lists
// and paintings that beginScoreAhead makes for passCells cells, tiles of tileBytes and
// quick-infos of quickBytes (pooled: on a pool of more than one thread), and the cells'
// bounds; 0 when the sizes overflow.
std::uint64_t scoreAheadBytes(std::uint64_t passCells, std::size_t tileBytes, std::size_t quickBytes, bool pooled,
                              const RunTuning& tuning);
