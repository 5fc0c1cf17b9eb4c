// The AVX-512 offer scorer: a MiniPic against a range of cells of a pass, in every mode,
// plain and mirrored, sixteen cells at a time, one in each 32-bit lane. The lanes work out
// their cells' parameters of every mode from the pass's cell terms (eight double lanes a
// half), then go through the candidate's pixels one by one: each pixel, the same for every
// lane, is adjusted by each mode with the lane's parameters and scored against the lane's
// cell, plain and reversed, read from the lane table (cell_scoring.h). So no lane idles on
// a quick-info of twelve pixels, no sum is gathered across lanes, and a mode that applies
// to some cells only is masked rather than branched around. Every step is the scalar
// code's formula with the same operations in the same order (divisions, conversions and
// truncations are correctly rounded or exact alike), so the scores are the same. Compiled
// for AVX-512 function by function and called only when the processor reports it.
#include "composer/cell_scoring.h"

#if defined(__x86_64__) || defined(__i386__)

#include "composer/tile_adjustments_avx512.h"
#include "composer/tile_comparators.h"

namespace {

using avx512::HueTurns;
using avx512::OwnHues;
using avx512::Pixels;

// [SECTION] the parameters of sixteen cells

// Each mode's parameters in the lanes, and where each applies.
struct LaneParameters {
  __mmask16 fadeToBlack, fadeToWhite, tint, hue;
  __m512i fadeMultiplier;   // the fade to black's where it applies, else the fade to white's
  __m512i fadeFlip;         // 0 for the fade to black, 255 for the fade to white (avx512::fade)
  __m512i whiteMultiplier;  // the fade to white's, for lanes where both fades apply
  __m512i tintRed, tintGreen, tintBlue;
  HueTurns turns;
};

// fadeMultiplier in lanes: the ratio raised to lowest, times 256, truncated, within 0 to 256.
QUILTORA_AVX512_INLINE __m256i fadeMultipliers(__m512d ratio, float lowest) {
  const __m512d floor = _mm512_set1_pd(static_cast<double>(lowest));
  const __m512d f = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(ratio, floor, _CMP_LT_OQ), ratio, floor);
  const __m512d scaled = _mm512_mul_pd(f, _mm512_set1_pd(256.0));
  __m256i m = _mm512_cvttpd_epi32(scaled);
  m = _mm256_mask_mov_epi32(m, _mm512_cmp_pd_mask(scaled, _mm512_set1_pd(256.0), _CMP_GE_OQ), _mm256_set1_epi32(256));
  return _mm256_mask_mov_epi32(m, static_cast<__mmask8>(~_mm512_cmp_pd_mask(scaled, _mm512_setzero_pd(), _CMP_GT_OQ)),
                               _mm256_setzero_si256());
}

QUILTORA_AVX512_INLINE __m512i joined(__m256i low, __m256i high) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// A fade's ratio, the cells' terms over the tile's (2 when the tile's are 0), and where it
// applies (the ratio not above 1).
QUILTORA_AVX512_INLINE __m512i fadeLanes(const double* cellTerm, double tileTerm, __mmask16 cells, float lowest,
                                         __mmask16* applies) {
  *applies = 0;
  if (tileTerm == 0) return _mm512_setzero_si512();  // ratio 2: the mode never applies
  const __m512d tile = _mm512_set1_pd(tileTerm), one = _mm512_set1_pd(1.0);
  const __mmask8 lowCells = static_cast<__mmask8>(cells), highCells = static_cast<__mmask8>(cells >> 8);
  const __m512d low = _mm512_div_pd(_mm512_maskz_loadu_pd(lowCells, cellTerm), tile);
  const __m512d high = _mm512_div_pd(_mm512_maskz_loadu_pd(highCells, cellTerm + 8), tile);
  const unsigned notAbove = static_cast<__mmask8>(~_mm512_cmp_pd_mask(low, one, _CMP_GT_OQ)) |
                            static_cast<unsigned>(static_cast<__mmask8>(~_mm512_cmp_pd_mask(high, one, _CMP_GT_OQ)))
                                << 8;
  *applies = static_cast<__mmask16>(cells & notAbove);
  return joined(fadeMultipliers(low, lowest), fadeMultipliers(high, lowest));
}

// The tint's multiplier of one channel for eight cells: the gain, cell over tile, held
// within the limits, times 256, truncated.
QUILTORA_AVX512_INLINE __m256i tintMultipliers(__m256 cell, float tile, const AdjustmentLimits& limits) {
  const __m512d highest = _mm512_set1_pd(static_cast<double>(limits.tintHighest));
  const __m512d lowest = _mm512_set1_pd(static_cast<double>(limits.tintLowest));
  __m512d gain = _mm512_div_pd(_mm512_cvtps_pd(cell), _mm512_set1_pd(static_cast<double>(tile)));
  const __mmask8 above = _mm512_cmp_pd_mask(gain, highest, _CMP_GT_OQ);
  const __mmask8 below = static_cast<__mmask8>(~above & _mm512_cmp_pd_mask(gain, lowest, _CMP_LT_OQ));
  gain = _mm512_mask_blend_pd(above, gain, highest);
  gain = _mm512_mask_blend_pd(below, gain, lowest);
  return _mm512_cvttpd_epi32(_mm512_mul_pd(gain, _mm512_set1_pd(256.0)));
}

// The hue shift's turn for eight cells of these hues: the difference from the tile's hue,
// the shorter way round, held within the limits; each step rounded to float as the scalar
// code rounds it.
QUILTORA_AVX512_INLINE __m512d turnsOfEight(__m256 cellHue, float tileHue, const AdjustmentLimits& limits) {
  __m256 d = _mm512_cvtpd_ps(_mm512_sub_pd(_mm512_cvtps_pd(cellHue), _mm512_set1_pd(static_cast<double>(tileHue))));
  const __mmask8 over = _mm256_cmp_ps_mask(d, _mm256_set1_ps(3.0f), _CMP_GT_OQ);
  const __mmask8 under = static_cast<__mmask8>(~over & _mm256_cmp_ps_mask(d, _mm256_set1_ps(-3.0f), _CMP_LT_OQ));
  const __m512d wide = _mm512_cvtps_pd(d);
  d = _mm256_mask_blend_ps(over, d, _mm512_cvtpd_ps(_mm512_sub_pd(wide, _mm512_set1_pd(6.0))));
  d = _mm256_mask_blend_ps(under, d, _mm512_cvtpd_ps(_mm512_add_pd(wide, _mm512_set1_pd(6.0))));
  const __m256 least = _mm256_set1_ps(limits.hueLeast), most = _mm256_set1_ps(limits.hueMost);
  const __mmask8 belowLeast = _mm256_cmp_ps_mask(d, least, _CMP_LT_OQ);
  const __mmask8 aboveMost = static_cast<__mmask8>(~belowLeast & _mm256_cmp_ps_mask(d, most, _CMP_GT_OQ));
  d = _mm256_mask_blend_ps(belowLeast, d, least);
  d = _mm256_mask_blend_ps(aboveMost, d, most);
  return _mm512_cvtps_pd(d);
}

QUILTORA_AVX512_INLINE void prepareLanes(const OfferJob& job, std::size_t first, __mmask16 cells, LaneParameters* p) {
  const ColourTerms& tile = job.tile;
  const AdjustmentLimits& limits = job.limits;
  const PassCellTerms& terms = job.cells;
  const __mmask8 lowCells = static_cast<__mmask8>(cells), highCells = static_cast<__mmask8>(cells >> 8);

  __m512i black = _mm512_setzero_si512(), white = _mm512_setzero_si512();
  p->fadeToBlack = p->fadeToWhite = p->tint = p->hue = 0;
  if (job.modeEnabled[0])
    black = fadeLanes(terms.brightness + first, tile.brightness, cells, limits.fadeToBlackLowest, &p->fadeToBlack);
  if (job.modeEnabled[1])
    white = fadeLanes(terms.whiteness + first, tile.whiteness, cells, limits.fadeToWhiteLowest, &p->fadeToWhite);
  p->fadeMultiplier = _mm512_mask_blend_epi32(p->fadeToBlack, white, black);
  p->fadeFlip = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~p->fadeToBlack), _mm512_set1_epi32(255));
  p->whiteMultiplier = white;

  p->tintRed = p->tintGreen = p->tintBlue = _mm512_set1_epi32(256);
  if (job.modeEnabled[2] && !tile.black) {
    p->tint = cells;
    // The averages of sixteen cells, red, green and blue interleaved: gathered by channel.
    const __m512i channelAt = _mm512_mullo_epi32(
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_epi32(3));
    const float* averages = terms.averages + first * 3;
    __m512i* channel[3] = {&p->tintRed, &p->tintGreen, &p->tintBlue};
    for (int i = 0; i < 3; ++i) {
      // A channel the MiniPic lacks keeps a gain of 1: multiplier 256.
      if (tile.average[i] == 0) continue;
      const __m512 cell = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), cells, channelAt, averages + i, 4);
      *channel[i] = joined(tintMultipliers(_mm512_castps512_ps256(cell), tile.average[i], limits),
                           tintMultipliers(_mm512_extractf32x8_ps(cell, 1), tile.average[i], limits));
    }
  }

  p->turns.low = p->turns.high = _mm512_setzero_pd();
  p->turns.cellMin = p->turns.cellMax = _mm512_setzero_si512();
  if (job.modeEnabled[3] && !tile.grey) {
    const __m128i greyBytes = _mm_maskz_loadu_epi8(cells, terms.grey + first);
    p->hue = static_cast<__mmask16>(cells & ~_mm_test_epi8_mask(greyBytes, greyBytes));
    p->turns.low = turnsOfEight(_mm256_maskz_loadu_ps(lowCells, terms.hue + first), tile.hue.hue, limits);
    p->turns.high = turnsOfEight(_mm256_maskz_loadu_ps(highCells, terms.hue + first + 8), tile.hue.hue, limits);
    p->turns.cellMin = _mm512_maskz_loadu_epi32(cells, terms.hueMin + first);
    p->turns.cellMax = _mm512_maskz_loadu_epi32(cells, terms.hueMax + first);
  }
}

// [SECTION] scoring one pixel against sixteen cells

// Pixel p of sixteen cells: channels and, for the accurate comparator, classifyPixel's
// max, min and hue.
struct Target {
  __m512i red, green, blue, max, min, hue;
  __mmask16 grey;
};

QUILTORA_AVX512_INLINE Target loadTarget(const std::uint32_t* words, bool accurate) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i pixel = _mm512_loadu_si512(words);
  Target t;
  t.red = _mm512_and_si512(_mm512_srli_epi32(pixel, 16), byte);
  t.green = _mm512_and_si512(_mm512_srli_epi32(pixel, 8), byte);
  t.blue = _mm512_and_si512(pixel, byte);
  if (accurate) {
    const __m512i packed = _mm512_loadu_si512(words + 16);
    t.hue = _mm512_sub_epi32(_mm512_and_si512(packed, byte), _mm512_set1_epi32(2));
    t.max = _mm512_and_si512(_mm512_srli_epi32(packed, 8), byte);
    t.min = _mm512_and_si512(_mm512_srli_epi32(packed, 16), byte);
    t.grey = _mm512_cmpeq_epi32_mask(t.max, t.min);
  } else {
    t.hue = t.max = t.min = _mm512_setzero_si512();
    t.grey = 0;
  }
  return t;
}

// classifyPixel for sixteen pixels. Its max and min are the largest and smallest channel
// and its mid the remaining one; its count of thresholds reached equals the number of
// thresholds at or below the position, since they rise.
struct Classified {
  __m512i max, min, hue;
};

QUILTORA_AVX512_INLINE Classified classify(const Pixels& c) {
  const __m512i r = c.red, g = c.green, b = c.blue;
  const __m512i max = _mm512_max_epi32(_mm512_max_epi32(r, g), b);
  const __m512i min = _mm512_min_epi32(_mm512_min_epi32(r, g), b);
  const __m512i mid = _mm512_sub_epi32(_mm512_sub_epi32(_mm512_add_epi32(_mm512_add_epi32(r, g), b), max), min);
  const __m512i span = _mm512_sub_epi32(max, min);
  const __mmask16 gGreaterR = _mm512_cmpgt_epi32_mask(g, r);
  const __mmask16 rGreaterG = _mm512_cmpgt_epi32_mask(r, g);
  const __mmask16 rGreaterB = _mm512_cmpgt_epi32_mask(r, b);
  const __mmask16 gGreaterB = _mm512_cmpgt_epi32_mask(g, b);
  const __mmask16 redFirst = static_cast<__mmask16>(~gGreaterR & rGreaterB);  // r >= g, r > b
  const __mmask16 greenFirst = static_cast<__mmask16>(gGreaterR & gGreaterB);
  const __m512i redSector = _mm512_maskz_mov_epi32(static_cast<__mmask16>(~gGreaterB), _mm512_set1_epi32(80));
  const __m512i greenSector = _mm512_mask_blend_epi32(rGreaterB, _mm512_set1_epi32(32), _mm512_set1_epi32(16));
  const __m512i blueSector = _mm512_mask_blend_epi32(rGreaterG, _mm512_set1_epi32(48), _mm512_set1_epi32(64));
  const __m512i sector =
      _mm512_mask_blend_epi32(redFirst, _mm512_mask_blend_epi32(greenFirst, blueSector, greenSector), redSector);
  // Sectors 0, 32 and 64 are the even multiples of 16: the middle channel rises through them.
  const __mmask16 rising = _mm512_testn_epi32_mask(sector, _mm512_set1_epi32(16));
  const __m512i position =
      _mm512_slli_epi32(_mm512_mask_blend_epi32(rising, _mm512_sub_epi32(max, mid), _mm512_sub_epi32(mid, min)), 3);
  const __m512i span3 = _mm512_add_epi32(span, _mm512_slli_epi32(span, 1));
  const __m512i span5 = _mm512_add_epi32(span, _mm512_slli_epi32(span, 2));
  const __m512i span7 = _mm512_sub_epi32(_mm512_slli_epi32(span, 3), span);
  // sector + 4 k - 2 with k = 4 minus one for every threshold above the position.
  const __m512i four = _mm512_set1_epi32(4);
  __m512i hue = _mm512_add_epi32(sector, _mm512_set1_epi32(16 - 2));
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span, position), hue, four);
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span3, position), hue, four);
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span5, position), hue, four);
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span7, position), hue, four);
  return Classified{max, min, hue};
}

QUILTORA_AVX512_INLINE __m512i fastShares(const Pixels& c, const Target& t) {
  const __m512i dr = _mm512_sub_epi32(t.red, c.red);
  const __m512i dg = _mm512_sub_epi32(t.green, c.green);
  const __m512i db = _mm512_sub_epi32(t.blue, c.blue);
  const __m512i sum = _mm512_abs_epi32(_mm512_add_epi32(_mm512_add_epi32(dr, dg), db));
  const __m512i each =
      _mm512_add_epi32(_mm512_add_epi32(_mm512_abs_epi32(dr), _mm512_abs_epi32(dg)), _mm512_abs_epi32(db));
  return _mm512_slli_epi32(_mm512_add_epi32(sum, each), 1);
}

QUILTORA_AVX512_INLINE __m512i accurateShares(const Pixels& c, const Classified& h, const Target& t) {
  const __m512i channels = _mm512_add_epi32(_mm512_add_epi32(_mm512_abs_epi32(_mm512_sub_epi32(t.red, c.red)),
                                                             _mm512_abs_epi32(_mm512_sub_epi32(t.green, c.green))),
                                            _mm512_abs_epi32(_mm512_sub_epi32(t.blue, c.blue)));
  const __mmask16 grey = static_cast<__mmask16>(t.grey | _mm512_cmpeq_epi32_mask(h.max, h.min));
  __m512i distance = _mm512_abs_epi32(_mm512_sub_epi32(t.hue, h.hue));
  distance = _mm512_mask_sub_epi32(distance, _mm512_cmpgt_epi32_mask(distance, _mm512_set1_epi32(48)),
                                   _mm512_set1_epi32(96), distance);
  const __m512i coloured = _mm512_add_epi32(_mm512_add_epi32(_mm512_abs_epi32(_mm512_sub_epi32(t.max, h.max)),
                                                             _mm512_abs_epi32(_mm512_sub_epi32(t.min, h.min))),
                                            _mm512_add_epi32(_mm512_srli_epi32(channels, 4), distance));
  return _mm512_mask_blend_epi32(grey, coloured, _mm512_slli_epi32(channels, 1));
}

// A mode's two sums in the lanes: against the plain and against the reversed cells.
struct Sums {
  __m512i plain, mirrored;
};

QUILTORA_AVX512_INLINE Sums noSums() { return Sums{_mm512_setzero_si512(), _mm512_setzero_si512()}; }

template <bool kAccurate, bool kMirror>
QUILTORA_AVX512_INLINE void addShares(const Pixels& candidate, const Target& plain, const Target& reversed,
                                      Sums& sums) {
  if (kAccurate) {
    const Classified h = classify(candidate);
    sums.plain = _mm512_add_epi32(sums.plain, accurateShares(candidate, h, plain));
    if (kMirror) sums.mirrored = _mm512_add_epi32(sums.mirrored, accurateShares(candidate, h, reversed));
  } else {
    sums.plain = _mm512_add_epi32(sums.plain, fastShares(candidate, plain));
    if (kMirror) sums.mirrored = _mm512_add_epi32(sums.mirrored, fastShares(candidate, reversed));
  }
}

// [SECTION] sixteen cells

// The candidate's pixel p the same in every lane, and its own hue for the hue shift.
struct CandidatePixel {
  Pixels pixel;
  OwnHues own;
};

QUILTORA_AVX512_INLINE CandidatePixel candidatePixel(const OfferJob& job, int p) {
  const std::uint8_t* at = job.pristineQuick + static_cast<std::size_t>(p) * 4;
  const int blue = at[0], green = at[1], red = at[2];
  const HueInfo& own = job.quickHues[p];
  CandidatePixel c;
  c.pixel = Pixels{_mm512_set1_epi32(red), _mm512_set1_epi32(green), _mm512_set1_epi32(blue)};
  c.own.hueLow = c.own.hueHigh = _mm512_set1_pd(static_cast<double>(own.hue));
  c.own.min = _mm512_set1_epi32(own.min);
  c.own.max = _mm512_set1_epi32(own.max);
  c.own.grey = red == green && green == blue ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>(0);
  return c;
}

// Score and mirrored mark of a mode from its sums: an equal score keeps the unmirrored
// candidate; NO_SCORE where it does not apply.
QUILTORA_AVX512_INLINE __m512i modeScores(const Sums& sums, __mmask16 applies, bool mirror, __mmask16* flipped) {
  __m512i score = sums.plain;
  *flipped = 0;
  if (mirror) {
    *flipped = static_cast<__mmask16>(applies & _mm512_cmplt_epi32_mask(sums.mirrored, sums.plain));
    score = _mm512_mask_mov_epi32(score, *flipped, sums.mirrored);
  }
  return _mm512_mask_mov_epi32(_mm512_set1_epi32(NO_SCORE), applies, score);
}

// Writes sixteen cells' four scores (one vector a mode) cell by cell, as the job lays them
// out: scores[4 j + m].
QUILTORA_AVX512_INLINE void storeScores(std::int32_t* scores, const __m512i mode[4], int count) {
  // Within each 128-bit quarter, cells 4q to 4q + 3: first pairs of modes, then all four.
  const __m512i t0 = _mm512_unpacklo_epi32(mode[0], mode[1]), t1 = _mm512_unpackhi_epi32(mode[0], mode[1]);
  const __m512i t2 = _mm512_unpacklo_epi32(mode[2], mode[3]), t3 = _mm512_unpackhi_epi32(mode[2], mode[3]);
  const __m512i cellOf[4] = {_mm512_unpacklo_epi64(t0, t2), _mm512_unpackhi_epi64(t0, t2),
                             _mm512_unpacklo_epi64(t1, t3), _mm512_unpackhi_epi64(t1, t3)};
  alignas(64) std::int32_t quarters[4][16];
  for (int i = 0; i < 4; ++i) _mm512_store_si512(quarters[i], cellOf[i]);
  // Cell 4q + i's scores are quarter q of cellOf[i].
  for (int cell = 0; cell < count; ++cell)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(scores + cell * 4),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(&quarters[cell % 4][(cell / 4) * 4])));
}

template <bool kAccurate, bool kMirror>
QUILTORA_AVX512 void scoreSixteen(const OfferJob& job, std::size_t first, int count) {
  const __mmask16 cells = static_cast<__mmask16>(count >= 16 ? 0xFFFF : (1u << count) - 1);
  LaneParameters lanes;
  prepareLanes(job, first, cells, &lanes);
  const __mmask16 fades = static_cast<__mmask16>(lanes.fadeToBlack | lanes.fadeToWhite);
  const __mmask16 bothFades = static_cast<__mmask16>(lanes.fadeToBlack & lanes.fadeToWhite);
  const __m512i toWhite = _mm512_set1_epi32(255);

  const int pixels = job.quickWidth * job.quickHeight;
  const std::uint32_t* words = job.table + first / 16 * static_cast<std::size_t>(pixels) * 64;
  Sums fade = noSums(), secondFade = noSums(), tint = noSums(), hue = noSums();
  for (int p = 0; p < pixels; ++p, words += 64) {
    const Target plain = loadTarget(words, kAccurate);
    const Target reversed = kMirror ? loadTarget(words + 32, kAccurate) : plain;
    const CandidatePixel c = candidatePixel(job, p);
    if (fades != 0)
      addShares<kAccurate, kMirror>(avx512::fade(c.pixel, lanes.fadeMultiplier, lanes.fadeFlip), plain, reversed, fade);
    // Where both fades apply (a cell exactly as bright as the MiniPic) the first was to black.
    if (bothFades != 0)
      addShares<kAccurate, kMirror>(avx512::fade(c.pixel, lanes.whiteMultiplier, toWhite), plain, reversed, secondFade);
    if (lanes.tint != 0)
      addShares<kAccurate, kMirror>(avx512::tint(c.pixel, lanes.tintRed, lanes.tintGreen, lanes.tintBlue), plain,
                                    reversed, tint);
    if (lanes.hue != 0)
      addShares<kAccurate, kMirror>(avx512::shiftSixteenHues(c.pixel, c.own, lanes.turns), plain, reversed, hue);
  }

  __mmask16 flipped[4];
  __m512i scores[4];
  __mmask16 firstFlipped, secondFlipped;
  const __m512i firstFade = modeScores(fade, fades, kMirror, &firstFlipped);
  const __m512i lastFade = modeScores(secondFade, bothFades, kMirror, &secondFlipped);
  const __m512i none = _mm512_set1_epi32(NO_SCORE);
  scores[0] = _mm512_mask_mov_epi32(none, lanes.fadeToBlack, firstFade);
  flipped[0] = static_cast<__mmask16>(firstFlipped & lanes.fadeToBlack);
  const __mmask16 whiteOnly = static_cast<__mmask16>(lanes.fadeToWhite & ~lanes.fadeToBlack);
  scores[1] = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(none, whiteOnly, firstFade), bothFades, lastFade);
  flipped[1] = static_cast<__mmask16>((firstFlipped & whiteOnly) | (secondFlipped & bothFades));
  scores[2] = modeScores(tint, lanes.tint, kMirror, &flipped[2]);
  scores[3] = modeScores(hue, lanes.hue, kMirror, &flipped[3]);

  const __m512i lowest =
      _mm512_min_epi32(_mm512_min_epi32(scores[0], scores[1]), _mm512_min_epi32(scores[2], scores[3]));
  _mm512_mask_storeu_epi32(job.lowest + first, cells, lowest);
  __m512i marks = _mm512_setzero_si512();
  for (int m = 0; m < kAdjustmentModeCount; ++m)
    marks = _mm512_mask_or_epi32(marks, flipped[m], marks, _mm512_set1_epi32(1 << m));
  _mm_mask_storeu_epi8(job.mirrored + first, cells, _mm512_cvtepi32_epi8(marks));
  storeScores(job.scores + first * kAdjustmentModeCount, scores, count);
}

template <bool kAccurate, bool kMirror>
QUILTORA_AVX512 void scoreRange(const OfferJob& job) {
  // The lane table holds whole groups of 16: a range starts at a group's first cell.
  for (std::size_t first = job.first; first < job.end; first += 16) {
    const std::size_t left = job.end - first;
    scoreSixteen<kAccurate, kMirror>(job, first, left < 16 ? static_cast<int>(left) : 16);
  }
}

QUILTORA_AVX512 void scoreOfferAvx512(const OfferJob& job) {
  const bool accurate = job.kind == ComparatorKind::Accurate;
  if (accurate && job.mirror) scoreRange<true, true>(job);
  else if (accurate) scoreRange<true, false>(job);
  else if (job.mirror) scoreRange<false, true>(job);
  else scoreRange<false, false>(job);
}

}  // namespace

OfferScorer avx512OfferScorer() { return widestVectorPath() == VectorPath::Avx512 ? scoreOfferAvx512 : nullptr; }

#else

OfferScorer avx512OfferScorer() { return nullptr; }

#endif
