// The AVX2 cell scorer: eight pixel pairs at a time in 32-bit lanes, the same integer
// formulas as the comparators. Compiled for AVX2 function by function and called only when
// the processor reports AVX2.
#include "composer/cell_scoring.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define QUILTORA_AVX2 __attribute__((target("avx2")))

namespace {

struct Lanes {
  __m256i red, green, blue;
};

QUILTORA_AVX2 Lanes channels(__m256i v) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  return Lanes{_mm256_and_si256(_mm256_srli_epi32(v, 16), byte), _mm256_and_si256(_mm256_srli_epi32(v, 8), byte),
               _mm256_and_si256(v, byte)};
}

QUILTORA_AVX2 __m256i load(const std::uint32_t* words) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

// The candidate's first `valid` pixels of the next eight; the other lanes are 0.
QUILTORA_AVX2 Lanes loadCandidate(const std::uint8_t* candidate, __m256i validLanes, bool whole) {
  if (whole) return channels(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(candidate)));
  return channels(_mm256_maskload_epi32(reinterpret_cast<const int*>(candidate), validLanes));
}

// A cell's eight pixels from i on: their channels and classifyPixel's max, min and hue.
struct Target {
  Lanes pixel;
  __m256i max, min, hue;
};

QUILTORA_AVX2 Target loadTarget(const CellTarget& cell, int i, bool accurate) {
  Target t;
  t.pixel = channels(load(cell.pixels + i));
  if (accurate) {
    const __m256i packed = load(cell.hues + i);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    t.hue = _mm256_sub_epi32(_mm256_and_si256(packed, byte), _mm256_set1_epi32(2));
    t.max = _mm256_and_si256(_mm256_srli_epi32(packed, 8), byte);
    t.min = _mm256_and_si256(_mm256_srli_epi32(packed, 16), byte);
  }
  return t;
}

// classifyPixel for eight pixels. Its max and min are the largest and smallest channel and
// its mid the remaining one; its count of thresholds reached equals the number of
// thresholds at or below the position, since they rise with j.
struct Classified {
  __m256i max, min, hue;
};

QUILTORA_AVX2 Classified classify(const Lanes& c) {
  const __m256i r = c.red, g = c.green, b = c.blue;
  const __m256i max = _mm256_max_epi32(_mm256_max_epi32(r, g), b);
  const __m256i min = _mm256_min_epi32(_mm256_min_epi32(r, g), b);
  const __m256i mid = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(r, g), b), max), min);
  const __m256i span = _mm256_sub_epi32(max, min);
  const __m256i gGreaterR = _mm256_cmpgt_epi32(g, r);
  const __m256i rGreaterG = _mm256_cmpgt_epi32(r, g);
  const __m256i rGreaterB = _mm256_cmpgt_epi32(r, b);
  const __m256i gGreaterB = _mm256_cmpgt_epi32(g, b);
  const __m256i redFirst = _mm256_andnot_si256(gGreaterR, rGreaterB);  // r >= g, r > b
  const __m256i greenFirst = _mm256_and_si256(gGreaterR, gGreaterB);
  const __m256i redSector = _mm256_blendv_epi8(_mm256_set1_epi32(80), _mm256_setzero_si256(), gGreaterB);
  const __m256i greenSector = _mm256_blendv_epi8(_mm256_set1_epi32(32), _mm256_set1_epi32(16), rGreaterB);
  const __m256i blueSector = _mm256_blendv_epi8(_mm256_set1_epi32(48), _mm256_set1_epi32(64), rGreaterG);
  const __m256i sector =
      _mm256_blendv_epi8(_mm256_blendv_epi8(blueSector, greenSector, greenFirst), redSector, redFirst);
  // Sectors 0, 32 and 64 are the even multiples of 16.
  const __m256i rising = _mm256_cmpeq_epi32(_mm256_and_si256(sector, _mm256_set1_epi32(16)), _mm256_setzero_si256());
  const __m256i position =
      _mm256_slli_epi32(_mm256_blendv_epi8(_mm256_sub_epi32(max, mid), _mm256_sub_epi32(mid, min), rising), 3);
  // 4 minus one for every threshold span, 3 span, 5 span, 7 span above the position.
  const __m256i span3 = _mm256_add_epi32(span, _mm256_slli_epi32(span, 1));
  const __m256i span5 = _mm256_add_epi32(span, _mm256_slli_epi32(span, 2));
  const __m256i span7 = _mm256_sub_epi32(_mm256_slli_epi32(span, 3), span);
  __m256i k = _mm256_set1_epi32(4);
  k = _mm256_add_epi32(k, _mm256_cmpgt_epi32(span, position));
  k = _mm256_add_epi32(k, _mm256_cmpgt_epi32(span3, position));
  k = _mm256_add_epi32(k, _mm256_cmpgt_epi32(span5, position));
  k = _mm256_add_epi32(k, _mm256_cmpgt_epi32(span7, position));
  const __m256i hue = _mm256_sub_epi32(_mm256_add_epi32(sector, _mm256_slli_epi32(k, 2)), _mm256_set1_epi32(2));
  return Classified{max, min, hue};
}

QUILTORA_AVX2 __m256i fastShares(const Lanes& c, const Target& t) {
  const __m256i dr = _mm256_sub_epi32(t.pixel.red, c.red);
  const __m256i dg = _mm256_sub_epi32(t.pixel.green, c.green);
  const __m256i db = _mm256_sub_epi32(t.pixel.blue, c.blue);
  const __m256i sum = _mm256_abs_epi32(_mm256_add_epi32(_mm256_add_epi32(dr, dg), db));
  const __m256i each =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_abs_epi32(dr), _mm256_abs_epi32(dg)), _mm256_abs_epi32(db));
  return _mm256_slli_epi32(_mm256_add_epi32(sum, each), 1);
}

QUILTORA_AVX2 __m256i accurateShares(const Lanes& c, const Classified& h, const Target& t) {
  const __m256i channels =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(t.pixel.red, c.red)),
                                        _mm256_abs_epi32(_mm256_sub_epi32(t.pixel.green, c.green))),
                       _mm256_abs_epi32(_mm256_sub_epi32(t.pixel.blue, c.blue)));
  const __m256i grey = _mm256_or_si256(_mm256_cmpeq_epi32(t.max, t.min), _mm256_cmpeq_epi32(h.max, h.min));
  __m256i distance = _mm256_abs_epi32(_mm256_sub_epi32(t.hue, h.hue));
  distance = _mm256_blendv_epi8(distance, _mm256_sub_epi32(_mm256_set1_epi32(96), distance),
                                _mm256_cmpgt_epi32(distance, _mm256_set1_epi32(48)));
  const __m256i coloured = _mm256_add_epi32(_mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(t.max, h.max)),
                                                             _mm256_abs_epi32(_mm256_sub_epi32(t.min, h.min))),
                                            _mm256_add_epi32(_mm256_srli_epi32(channels, 4), distance));
  return _mm256_blendv_epi8(coloured, _mm256_slli_epi32(channels, 1), grey);
}

QUILTORA_AVX2 std::int32_t laneSum(__m256i v) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_cvtsi128_si32(s);
}

// A last group of fewer than 8 pixels reads the words after the cell (the table's next
// block, or its 8 words of 0 at the end) and drops their shares.
QUILTORA_AVX2 void scoreCellAvx2(ComparatorKind kind, const std::uint8_t* candidate, const CellTarget& plain,
                                 const CellTarget* mirrored, std::int32_t* plainScore, std::int32_t* mirroredScore) {
  const bool accurate = kind == ComparatorKind::Accurate;
  const __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i score = _mm256_setzero_si256(), again = _mm256_setzero_si256();
  for (int i = 0; i < plain.count; i += 8) {
    const bool whole = plain.count - i >= 8;
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(plain.count - i), index);
    const Lanes c = loadCandidate(candidate + static_cast<std::size_t>(i) * 4, valid, whole);
    const Target t = loadTarget(plain, i, accurate);
    if (!accurate) {
      score = _mm256_add_epi32(score, _mm256_and_si256(fastShares(c, t), valid));
      if (mirrored)
        again = _mm256_add_epi32(again, _mm256_and_si256(fastShares(c, loadTarget(*mirrored, i, false)), valid));
    } else {
      const Classified h = classify(c);
      score = _mm256_add_epi32(score, _mm256_and_si256(accurateShares(c, h, t), valid));
      if (mirrored)
        again = _mm256_add_epi32(again, _mm256_and_si256(accurateShares(c, h, loadTarget(*mirrored, i, true)), valid));
    }
  }
  *plainScore = laneSum(score);
  if (mirrored) *mirroredScore = laneSum(again);
}

}  // namespace

CellScorer vectorCellScorer() { return __builtin_cpu_supports("avx2") ? scoreCellAvx2 : nullptr; }

#else

CellScorer vectorCellScorer() { return nullptr; }

#endif
