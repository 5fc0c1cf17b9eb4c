// The AVX-512 offer scorer: a MiniPic against a range of cells of a pass, in every mode,
// plain and mirrored, without a working copy. The candidate's pixels stay in sixteen 32-bit
// lanes (a Small quick-info fills twelve; larger ones take several groups), each mode's
// adjustment is applied to them in registers and scored at once against the cell's plain
// and reversed pixels, and the parameters of the modes are worked out for eight cells at a
// time in double lanes from the pass's cell terms. Every step is the scalar code's formula
// with the same operations in the same order (divisions, conversions and truncations are
// correctly rounded or exact alike), so the scores are the same. Compiled for AVX-512
// function by function and called only when the processor reports it.
#include "composer/cell_scoring.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "composer/tile_adjustments_avx512.h"
#include "composer/tile_comparators.h"

namespace {

using avx512::OwnHues;
using avx512::Pixels;

constexpr int kLanes = 16;
constexpr int kMaxGroups = kMaxQuickPixels / kLanes;  // 12 for a Large tile's 192 pixels

// [SECTION] the candidate's pixels, laid out once per call

// Channels and, for the hue shift, each pixel's own hue, in groups of sixteen pixels.
struct CandidateLanes {
  int groups;
  __mmask16 lastValid;  // the pixels of the last group
  alignas(64) std::int32_t red[kMaxGroups][kLanes];
  alignas(64) std::int32_t green[kMaxGroups][kLanes];
  alignas(64) std::int32_t blue[kMaxGroups][kLanes];
  alignas(64) float hue[kMaxGroups][kLanes];
  alignas(64) std::int32_t hueMin[kMaxGroups][kLanes];
  alignas(64) std::int32_t hueMax[kMaxGroups][kLanes];
  __mmask16 grey[kMaxGroups];  // pixels with red = green = blue: the hue shift leaves them
};

void layOutCandidate(const OfferJob& job, CandidateLanes* c) {
  const int pixels = job.quickWidth * job.quickHeight;
  c->groups = (pixels + kLanes - 1) / kLanes;
  const int rest = pixels - (c->groups - 1) * kLanes;
  c->lastValid = static_cast<__mmask16>(rest >= kLanes ? 0xFFFF : (1u << rest) - 1);
  for (int g = 0; g < c->groups; ++g) {
    c->grey[g] = 0;
    for (int i = 0; i < kLanes; ++i) {
      const int at = g * kLanes + i;
      std::int32_t r = 0, gr = 0, b = 0;
      HueInfo own;
      if (at < pixels) {
        const std::uint8_t* p = job.pristineQuick + static_cast<std::size_t>(at) * 4;
        b = p[0];
        gr = p[1];
        r = p[2];
        own = job.quickHues[at];
      }
      c->red[g][i] = r;
      c->green[g][i] = gr;
      c->blue[g][i] = b;
      c->hue[g][i] = own.hue;
      c->hueMin[g][i] = own.min;
      c->hueMax[g][i] = own.max;
      if (r == gr && gr == b) c->grey[g] = static_cast<__mmask16>(c->grey[g] | 1u << i);
    }
  }
}

// [SECTION] the parameters of eight cells

// Each mode's parameters for cells first to first + 7 (fewer at the end of the job), or
// that the mode does not apply (bit i of a mask clear for cell first + i).
struct EightCells {
  int count;
  __mmask8 fadeToBlack, fadeToWhite, tint, hue;
  alignas(32) std::int32_t blackMultiplier[8];
  alignas(32) std::int32_t whiteMultiplier[8];
  alignas(32) std::int32_t tintMultiplier[3][8];  // red, green, blue
  alignas(32) float turn[8];
  alignas(32) std::int32_t cellMin[8];
  alignas(32) std::int32_t cellMax[8];
};

// fadeMultiplier in lanes: the ratio raised to lowest, times 256, truncated, within 0 to 256.
QUILTORA_AVX512 __m256i fadeMultipliers(__m512d ratio, float lowest) {
  const __m512d floor = _mm512_set1_pd(static_cast<double>(lowest));
  const __m512d f = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(ratio, floor, _CMP_LT_OQ), ratio, floor);
  const __m512d scaled = _mm512_mul_pd(f, _mm512_set1_pd(256.0));
  __m256i m = _mm512_cvttpd_epi32(scaled);
  m = _mm256_mask_mov_epi32(m, _mm512_cmp_pd_mask(scaled, _mm512_set1_pd(256.0), _CMP_GE_OQ),
                            _mm256_set1_epi32(256));
  return _mm256_mask_mov_epi32(m, static_cast<__mmask8>(~_mm512_cmp_pd_mask(scaled, _mm512_setzero_pd(), _CMP_GT_OQ)),
                               _mm256_setzero_si256());
}

// A fade's ratio, cell terms over the tile's (2 when the tile's are 0), and where it applies
// (not above 1).
QUILTORA_AVX512 __m256i fadeLanes(const double* cellTerm, double tileTerm, __mmask8 cells, float lowest,
                                  __mmask8* applies) {
  if (tileTerm == 0) {  // ratio 2: the mode never applies
    *applies = 0;
    return _mm256_setzero_si256();
  }
  const __m512d ratio = _mm512_div_pd(_mm512_maskz_loadu_pd(cells, cellTerm), _mm512_set1_pd(tileTerm));
  *applies = static_cast<__mmask8>(cells & ~_mm512_cmp_pd_mask(ratio, _mm512_set1_pd(1.0), _CMP_GT_OQ));
  return fadeMultipliers(ratio, lowest);
}

QUILTORA_AVX512 void prepareEightCells(const OfferJob& job, std::size_t first, EightCells* e) {
  const std::size_t left = job.end - first;
  e->count = left < 8 ? static_cast<int>(left) : 8;
  const __mmask8 cells = static_cast<__mmask8>((1u << e->count) - 1);
  const ColourTerms& tile = job.tile;
  const AdjustmentLimits& limits = job.limits;

  e->fadeToBlack = e->fadeToWhite = e->tint = e->hue = 0;
  if (job.modeEnabled[0]) {
    const __m256i m = fadeLanes(job.cells.brightness + first, tile.brightness, cells,
                                limits.fadeToBlackLowest, &e->fadeToBlack);
    _mm256_store_si256(reinterpret_cast<__m256i*>(e->blackMultiplier), m);
  }
  if (job.modeEnabled[1]) {
    const __m256i m = fadeLanes(job.cells.whiteness + first, tile.whiteness, cells,
                                limits.fadeToWhiteLowest, &e->fadeToWhite);
    _mm256_store_si256(reinterpret_cast<__m256i*>(e->whiteMultiplier), m);
  }
  if (job.modeEnabled[2] && !tile.black) {
    e->tint = cells;
    // The averages of eight cells, red, green and blue interleaved: gathered by channel.
    const __m256i channelAt = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const float* averages = job.cells.averages + first * 3;
    const __m512d highest = _mm512_set1_pd(static_cast<double>(limits.tintHighest));
    const __m512d lowest = _mm512_set1_pd(static_cast<double>(limits.tintLowest));
    for (int i = 0; i < 3; ++i) {
      __m256i m = _mm256_set1_epi32(256);  // a channel the MiniPic lacks keeps its gain of 1
      if (tile.average[i] != 0) {
        const __m256 cell = _mm256_mmask_i32gather_ps(_mm256_setzero_ps(), cells, channelAt, averages + i, 4);
        __m512d gain = _mm512_div_pd(_mm512_cvtps_pd(cell), _mm512_set1_pd(static_cast<double>(tile.average[i])));
        const __mmask8 above = _mm512_cmp_pd_mask(gain, highest, _CMP_GT_OQ);
        const __mmask8 below = static_cast<__mmask8>(~above & _mm512_cmp_pd_mask(gain, lowest, _CMP_LT_OQ));
        gain = _mm512_mask_blend_pd(above, gain, highest);
        gain = _mm512_mask_blend_pd(below, gain, lowest);
        m = _mm512_cvttpd_epi32(_mm512_mul_pd(gain, _mm512_set1_pd(256.0)));
      }
      _mm256_store_si256(reinterpret_cast<__m256i*>(e->tintMultiplier[i]), m);
    }
  }
  if (job.modeEnabled[3] && !tile.grey) {
    const __m128i greyBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(job.cells.grey + first));
    const __mmask8 greyCells = _mm_test_epi8_mask(greyBytes, greyBytes);
    e->hue = static_cast<__mmask8>(cells & ~greyCells);
    const __m256 cellHue = _mm256_maskz_loadu_ps(cells, job.cells.hue + first);
    const __m512d difference = _mm512_sub_pd(_mm512_cvtps_pd(cellHue), _mm512_set1_pd(static_cast<double>(tile.hue.hue)));
    __m256 d = _mm512_cvtpd_ps(difference);
    // d > 3: d - 6; otherwise d < -3: d + 6; each in double, rounded to float.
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
    _mm256_store_ps(e->turn, d);
    _mm256_store_si256(reinterpret_cast<__m256i*>(e->cellMin), _mm256_maskz_loadu_epi32(cells, job.cells.hueMin + first));
    _mm256_store_si256(reinterpret_cast<__m256i*>(e->cellMax), _mm256_maskz_loadu_epi32(cells, job.cells.hueMax + first));
  }
}

QUILTORA_AVX512 Pixels candidateGroup(const CandidateLanes& c, int g) {
  return Pixels{_mm512_load_si512(c.red[g]), _mm512_load_si512(c.green[g]), _mm512_load_si512(c.blue[g])};
}

QUILTORA_AVX512 Pixels hueShift(const Pixels& p, const CandidateLanes& c, int g, float turn, std::int32_t cellMin,
                                std::int32_t cellMax) {
  const OwnHues own{_mm512_load_ps(c.hue[g]), _mm512_load_si512(c.hueMin[g]), _mm512_load_si512(c.hueMax[g]), c.grey[g]};
  return avx512::shiftSixteenHues(p, own, turn, cellMin, cellMax);
}

// [SECTION] scoring one group against a cell

// A cell's sixteen pixels of a group: channels and, for the accurate comparator, its
// classifyPixel max, min and hue.
struct Target {
  __m512i red, green, blue, max, min, hue;
  __mmask16 grey;
};

QUILTORA_AVX512 Target loadTarget(const CellTarget& cell, int g, __mmask16 valid, bool accurate) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i pixel = _mm512_maskz_loadu_epi32(valid, cell.pixels + g * kLanes);
  Target t;
  t.red = _mm512_and_si512(_mm512_srli_epi32(pixel, 16), byte);
  t.green = _mm512_and_si512(_mm512_srli_epi32(pixel, 8), byte);
  t.blue = _mm512_and_si512(pixel, byte);
  if (accurate) {
    const __m512i packed = _mm512_maskz_loadu_epi32(valid, cell.hues + g * kLanes);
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

QUILTORA_AVX512 Classified classify(const Pixels& c) {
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
  const __m512i sector = _mm512_mask_blend_epi32(redFirst, _mm512_mask_blend_epi32(greenFirst, blueSector, greenSector),
                                                 redSector);
  // Sectors 0, 32 and 64 are the even multiples of 16: the middle channel rises through them.
  const __mmask16 rising = _mm512_testn_epi32_mask(sector, _mm512_set1_epi32(16));
  const __m512i position = _mm512_slli_epi32(
      _mm512_mask_blend_epi32(rising, _mm512_sub_epi32(max, mid), _mm512_sub_epi32(mid, min)), 3);
  const __m512i span3 = _mm512_add_epi32(span, _mm512_slli_epi32(span, 1));
  const __m512i span5 = _mm512_add_epi32(span, _mm512_slli_epi32(span, 2));
  const __m512i span7 = _mm512_sub_epi32(_mm512_slli_epi32(span, 3), span);
  // 4 minus one for every threshold above the position, each worth 4 hue units.
  const __m512i four = _mm512_set1_epi32(4);
  __m512i hue = _mm512_add_epi32(sector, _mm512_set1_epi32(16 - 2));
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span, position), hue, four);
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span3, position), hue, four);
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span5, position), hue, four);
  hue = _mm512_mask_sub_epi32(hue, _mm512_cmpgt_epi32_mask(span7, position), hue, four);
  return Classified{max, min, hue};
}

QUILTORA_AVX512 __m512i fastShares(const Pixels& c, const Target& t) {
  const __m512i dr = _mm512_sub_epi32(t.red, c.red);
  const __m512i dg = _mm512_sub_epi32(t.green, c.green);
  const __m512i db = _mm512_sub_epi32(t.blue, c.blue);
  const __m512i sum = _mm512_abs_epi32(_mm512_add_epi32(_mm512_add_epi32(dr, dg), db));
  const __m512i each = _mm512_add_epi32(_mm512_add_epi32(_mm512_abs_epi32(dr), _mm512_abs_epi32(dg)), _mm512_abs_epi32(db));
  return _mm512_slli_epi32(_mm512_add_epi32(sum, each), 1);
}

QUILTORA_AVX512 __m512i accurateShares(const Pixels& c, const Classified& h, const Target& t) {
  const __m512i channels = _mm512_add_epi32(
      _mm512_add_epi32(_mm512_abs_epi32(_mm512_sub_epi32(t.red, c.red)), _mm512_abs_epi32(_mm512_sub_epi32(t.green, c.green))),
      _mm512_abs_epi32(_mm512_sub_epi32(t.blue, c.blue)));
  const __mmask16 grey = static_cast<__mmask16>(t.grey | _mm512_cmpeq_epi32_mask(h.max, h.min));
  __m512i distance = _mm512_abs_epi32(_mm512_sub_epi32(t.hue, h.hue));
  distance = _mm512_mask_sub_epi32(distance, _mm512_cmpgt_epi32_mask(distance, _mm512_set1_epi32(48)),
                                   _mm512_set1_epi32(96), distance);
  const __m512i coloured = _mm512_add_epi32(
      _mm512_add_epi32(_mm512_abs_epi32(_mm512_sub_epi32(t.max, h.max)), _mm512_abs_epi32(_mm512_sub_epi32(t.min, h.min))),
      _mm512_add_epi32(_mm512_srli_epi32(channels, 4), distance));
  return _mm512_mask_blend_epi32(grey, coloured, _mm512_slli_epi32(channels, 1));
}

// Adds the candidate's shares against the plain and the reversed cell to its two sums.
struct Sums {
  __m512i plain, mirrored;
};

QUILTORA_AVX512 void addShares(const Pixels& candidate, bool accurate, bool mirror, const Target& plain,
                               const Target& reversed, __mmask16 valid, Sums& sums) {
  if (accurate) {
    const Classified h = classify(candidate);
    sums.plain = _mm512_mask_add_epi32(sums.plain, valid, sums.plain, accurateShares(candidate, h, plain));
    if (mirror)
      sums.mirrored = _mm512_mask_add_epi32(sums.mirrored, valid, sums.mirrored, accurateShares(candidate, h, reversed));
  } else {
    sums.plain = _mm512_mask_add_epi32(sums.plain, valid, sums.plain, fastShares(candidate, plain));
    if (mirror)
      sums.mirrored = _mm512_mask_add_epi32(sums.mirrored, valid, sums.mirrored, fastShares(candidate, reversed));
  }
}

// [SECTION] the offer

// One cell in every mode that applies: scores, lowest and mirrored marks.
QUILTORA_AVX512 void scoreCell(const OfferJob& job, const CandidateLanes& c, const EightCells& e, int i,
                               std::size_t j) {
  const bool accurate = job.kind == ComparatorKind::Accurate;
  const bool mirror = job.mirror;
  const CellTarget plainCell = cellTarget(job.table, j, job.quickWidth, job.quickHeight, false);
  const CellTarget reversedCell = cellTarget(job.table, j, job.quickWidth, job.quickHeight, true);
  const bool applies[4] = {(e.fadeToBlack >> i & 1) != 0, (e.fadeToWhite >> i & 1) != 0, (e.tint >> i & 1) != 0,
                           (e.hue >> i & 1) != 0};
  const std::int32_t tintMultipliers[3] = {e.tintMultiplier[0][i], e.tintMultiplier[1][i], e.tintMultiplier[2][i]};
  Sums sums[4];
  for (Sums& s : sums) s.plain = s.mirrored = _mm512_setzero_si512();
  for (int g = 0; g < c.groups; ++g) {
    const __mmask16 valid = g + 1 == c.groups ? c.lastValid : static_cast<__mmask16>(0xFFFF);
    const Target plain = loadTarget(plainCell, g, valid, accurate);
    const Target reversed = mirror ? loadTarget(reversedCell, g, valid, accurate) : plain;
    const Pixels pristine = candidateGroup(c, g);
    if (applies[0]) addShares(avx512::fadeToBlack(pristine, e.blackMultiplier[i]), accurate, mirror, plain, reversed, valid, sums[0]);
    if (applies[1]) addShares(avx512::fadeToWhite(pristine, e.whiteMultiplier[i]), accurate, mirror, plain, reversed, valid, sums[1]);
    if (applies[2]) addShares(avx512::tint(pristine, tintMultipliers), accurate, mirror, plain, reversed, valid, sums[2]);
    if (applies[3])
      addShares(hueShift(pristine, c, g, e.turn[i], e.cellMin[i], e.cellMax[i]), accurate, mirror, plain, reversed,
                valid, sums[3]);
  }
  std::int32_t lowest = NO_SCORE;
  std::uint8_t flipped = 0;
  for (int m = 0; m < kAdjustmentModeCount; ++m) {
    std::int32_t score = NO_SCORE;
    if (applies[m]) {
      score = _mm512_reduce_add_epi32(sums[m].plain);
      // An equal score keeps the unmirrored candidate.
      if (mirror) {
        const std::int32_t again = _mm512_reduce_add_epi32(sums[m].mirrored);
        if (again < score) {
          score = again;
          flipped = static_cast<std::uint8_t>(flipped | 1u << m);
        }
      }
      if (score < lowest) lowest = score;
    }
    job.scores[j * kAdjustmentModeCount + static_cast<std::size_t>(m)] = score;
  }
  job.lowest[j] = lowest;
  job.mirrored[j] = flipped;
}

QUILTORA_AVX512 void scoreOfferAvx512(const OfferJob& job) {
  CandidateLanes candidate;
  layOutCandidate(job, &candidate);
  EightCells eight;
  for (std::size_t first = job.first; first < job.end; first += 8) {
    prepareEightCells(job, first, &eight);
    for (int i = 0; i < eight.count; ++i) scoreCell(job, candidate, eight, i, first + static_cast<std::size_t>(i));
  }
}

}  // namespace

OfferScorer avx512OfferScorer() {
  return widestVectorPath() == VectorPath::Avx512 ? scoreOfferAvx512 : nullptr;
}

#else

OfferScorer avx512OfferScorer() { return nullptr; }

#endif
