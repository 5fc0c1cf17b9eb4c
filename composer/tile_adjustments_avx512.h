// The four adjustments on sixteen pixels held as red, green and blue in 32-bit lanes: the
// pieces the AVX-512 kernels (tile_adjustments_avx512.cpp) and the AVX-512 offer scorer
// (cell_scoring_avx512.cpp) share. Each computes the scalar code's formula with the same
// operations in the same order. Only for files that check for AVX-512 before calling.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>

// GCC 12's AVX-512 intrinsics start some vectors from themselves (_mm512_undefined_*),
// which its own uninitialised-value warnings take for faults in every caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define QUILTORA_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
// The small pieces are always inlined into their callers, so that vectors stay in registers.
#define QUILTORA_AVX512_INLINE inline __attribute__((always_inline, target("avx512f,avx512bw,avx512dq,avx512vl")))

namespace avx512 {

struct Pixels {
  __m512i red, green, blue;
};

// (m x v) >> 8 with m from 0 to 256 and v a byte: the product fits the low 16 bits of a lane.
QUILTORA_AVX512_INLINE __m512i fadeChannel(__m512i v, __m512i m) {
  return _mm512_srli_epi32(_mm512_mullo_epi16(v, m), 8);
}

// A fade in each lane with multipliers from 0 to 256: to black where flip is 0, to white
// where it is 255, since 255 - (((255 - v) x m) >> 8) is the fade to black of v XOR 255,
// XOR 255 (255 - x being x XOR 255 for bytes).
QUILTORA_AVX512_INLINE Pixels fade(const Pixels& p, __m512i m, __m512i flip) {
  const auto one = [&](__m512i v)
                       QUILTORA_AVX512 { return _mm512_xor_si512(fadeChannel(_mm512_xor_si512(v, flip), m), flip); };
  return Pixels{one(p.red), one(p.green), one(p.blue)};
}

// (m x v) >> 8 in unsigned 32-bit arithmetic (the products wrap as the scalar code's do),
// at most 255.
QUILTORA_AVX512_INLINE __m512i tintChannel(__m512i v, __m512i m) {
  return _mm512_min_epu32(_mm512_srli_epi32(_mm512_mullo_epi32(v, m), 8), _mm512_set1_epi32(255));
}

// The tint in each lane with its red, green and blue multipliers.
QUILTORA_AVX512_INLINE Pixels tint(const Pixels& p, __m512i red, __m512i green, __m512i blue) {
  return Pixels{tintChannel(p.red, red), tintChannel(p.green, green), tintChannel(p.blue, blue)};
}

// Sixteen pixels' own toHueInfo (the hues widened to double, eight lanes a half), and
// which of them are grey (left as they are).
struct OwnHues {
  __m512d hueLow, hueHigh;
  __m512i min, max;
  __mmask16 grey;
};

// Where sixteen pixels are turned to: each lane's turn d (widened to double, eight lanes a
// half) and the cell's min and max.
struct HueTurns {
  __m512d low, high;
  __m512i cellMin, cellMax;
};

// For eight hues: h = hue + d brought into 0 up to 6, its sector s and f = (h - s) x 256,
// both truncated; an h that rounded up to 6 itself is hue 0.
QUILTORA_AVX512_INLINE void sectorsOfEight(__m512d ownHue, __m512d d, __m256i* s, __m256i* f) {
  const __m512d six = _mm512_set1_pd(6.0);
  __m512d h = _mm512_add_pd(ownHue, d);
  const __mmask8 atOrAboveSix = _mm512_cmp_pd_mask(h, six, _CMP_GE_OQ);
  const __mmask8 belowZero =
      static_cast<__mmask8>(~atOrAboveSix & _mm512_cmp_pd_mask(h, _mm512_setzero_pd(), _CMP_LT_OQ));
  h = _mm512_mask_sub_pd(h, atOrAboveSix, h, six);
  h = _mm512_mask_add_pd(h, belowZero, h, six);
  __m256i sector = _mm512_cvttpd_epi32(h);
  const __mmask8 overFive = _mm256_cmpgt_epi32_mask(sector, _mm256_set1_epi32(5));
  sector = _mm256_mask_mov_epi32(sector, overFive, _mm256_setzero_si256());
  h = _mm512_mask_mov_pd(h, overFive, _mm512_setzero_pd());
  *f = _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_sub_pd(h, _mm512_cvtepi32_pd(sector)), _mm512_set1_pd(256.0)));
  *s = sector;
}

// shiftKnownPixelHue for sixteen pixels.
QUILTORA_AVX512_INLINE Pixels shiftSixteenHues(const Pixels& p, const OwnHues& own, const HueTurns& turns) {
  __m256i sLow, fLow, sHigh, fHigh;
  sectorsOfEight(own.hueLow, turns.low, &sLow, &fLow);
  sectorsOfEight(own.hueHigh, turns.high, &sHigh, &fHigh);
  const __m512i s = _mm512_inserti64x4(_mm512_castsi256_si512(sLow), sHigh, 1);
  const __m512i f = _mm512_inserti64x4(_mm512_castsi256_si512(fLow), fHigh, 1);

  // The pixel's range of channel values moves halfway towards the cell's.
  const __m512i newMin = _mm512_srai_epi32(_mm512_add_epi32(turns.cellMin, own.min), 1);
  const __m512i newMax = _mm512_srai_epi32(_mm512_add_epi32(turns.cellMax, own.max), 1);
  const __m512i v = _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(newMax, newMin), f), 8);
  const __m512i up = _mm512_add_epi32(newMin, v), down = _mm512_sub_epi32(newMax, v);
  const __mmask16 s0 = _mm512_cmpeq_epi32_mask(s, _mm512_setzero_si512());
  const __mmask16 s1 = _mm512_cmpeq_epi32_mask(s, _mm512_set1_epi32(1));
  const __mmask16 s2 = _mm512_cmpeq_epi32_mask(s, _mm512_set1_epi32(2));
  const __mmask16 s3 = _mm512_cmpeq_epi32_mask(s, _mm512_set1_epi32(3));
  const __mmask16 s4 = _mm512_cmpeq_epi32_mask(s, _mm512_set1_epi32(4));
  const __mmask16 s5 = static_cast<__mmask16>(~(s0 | s1 | s2 | s3 | s4));  // and any other s
  // The rebuild table by sector 0 to 5: red newMax, down, newMin, newMin, up, newMax; green
  // up, newMax, newMax, down, newMin, newMin; blue newMin, newMin, up, newMax, newMax, down.
  __m512i red = _mm512_mask_mov_epi32(newMax, static_cast<__mmask16>(s2 | s3), newMin);
  red = _mm512_mask_mov_epi32(red, s1, down);
  red = _mm512_mask_mov_epi32(red, s4, up);
  __m512i green = _mm512_mask_mov_epi32(newMin, static_cast<__mmask16>(s1 | s2), newMax);
  green = _mm512_mask_mov_epi32(green, s0, up);
  green = _mm512_mask_mov_epi32(green, s3, down);
  __m512i blue = _mm512_mask_mov_epi32(newMax, static_cast<__mmask16>(s0 | s1), newMin);
  blue = _mm512_mask_mov_epi32(blue, s2, up);
  blue = _mm512_mask_mov_epi32(blue, s5, down);
  return Pixels{_mm512_mask_mov_epi32(red, own.grey, p.red), _mm512_mask_mov_epi32(green, own.grey, p.green),
                _mm512_mask_mov_epi32(blue, own.grey, p.blue)};
}

// A turn and cell the same for all sixteen pixels.
QUILTORA_AVX512_INLINE HueTurns sameTurn(float d, int cellMin, int cellMax) {
  const __m512d wide = _mm512_set1_pd(static_cast<double>(d));
  return HueTurns{wide, wide, _mm512_set1_epi32(cellMin), _mm512_set1_epi32(cellMax)};
}

}  // namespace avx512

#endif
