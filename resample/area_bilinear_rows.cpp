#include "resample/area_bilinear_rows.h"

#include "common/vector_path.h"

#if defined(__x86_64__)
#include <immintrin.h>
// GCC 12 takes the intrinsics' undefined start values for uninitialised ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

void areaBilinearRowPlain(const AreaBilinearRow& row) {
  std::uint8_t* target = row.target;
  for (std::int32_t i = 0; i < row.width; ++i, target += 4) {
    const std::size_t columnFirst = row.columnFirst[i];
    const std::size_t columnLast = row.columnFirst[i + 1];
    if (columnFirst == columnLast) continue;
    float sums[3] = {0.0f, 0.0f, 0.0f};
    for (std::size_t r = 0; r < row.rowPieceCount; ++r) {
      const BilinearPiece& rp = row.rowPieces[r];
      const double* top = row.pieceLines[2 * r];
      const double* bottom = row.pieceLines[2 * r + 1];
      for (std::size_t q = columnFirst; q < columnLast; ++q) {
        const double w = static_cast<float>(row.columnLength[q] * rp.length * row.sx * row.sy);
        for (int k = 0; k < 3; ++k) {
          const std::size_t at = static_cast<std::size_t>(k) * row.planeLength + q;
          const double value = rp.near * top[at] + rp.far * bottom[at];
          sums[k] = static_cast<float>(static_cast<double>(sums[k]) + value * w);
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      const auto level = static_cast<std::int32_t>(sums[k]);
      target[k] = static_cast<std::uint8_t>(level > 255 ? 255 : level);
    }
  }
}

#if defined(__x86_64__)

namespace {

static_assert(sizeof(std::size_t) == sizeof(long long), "columnFirst read as 64-bit lanes");

#define QUILTORA_AVX512_ROWS __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// Eight pixels in the lanes, each one's sums in the plain order: row piece after row piece,
// column piece after column piece, channel after channel. A lane past its pixel's pieces
// (or past the row) takes nothing from memory and adds value x 0 = 0, which leaves a sum as
// it was; a pixel of no pieces keeps its bytes.
QUILTORA_AVX512_ROWS void areaBilinearRowAvx512(const AreaBilinearRow& row) {
  const __m512d sx = _mm512_set1_pd(row.sx), sy = _mm512_set1_pd(row.sy);
  const __m512d zero = _mm512_setzero_pd();
  for (std::int32_t i0 = 0; i0 < row.width; i0 += 8) {
    const int n = row.width - i0 < 8 ? row.width - i0 : 8;
    const auto lanes = static_cast<__mmask8>((1u << n) - 1);
    const __m512i first = _mm512_maskz_loadu_epi64(lanes, row.columnFirst + i0);
    const __m512i last = _mm512_maskz_loadu_epi64(lanes, row.columnFirst + i0 + 1);
    const __m512i count = _mm512_sub_epi64(last, first);
    const auto most = static_cast<std::size_t>(_mm512_reduce_max_epi64(count));
    const __mmask8 painted = static_cast<__mmask8>(lanes & _mm512_cmpgt_epi64_mask(count, _mm512_setzero_si512()));
    if (painted == 0) continue;
    // The pieces these pixels take, from the first's first to the last's last.
    const std::size_t base = row.columnFirst[i0];
    const std::size_t span = row.columnFirst[i0 + n] - base;
    const bool window = span <= 32;
    const bool wide = span > 16;
    // Of the window's four eights from base, the values inside the plane.
    const std::size_t inPlane = row.planeLength - base;
    __mmask8 eighths[4];
    for (std::size_t e = 0; e < 4; ++e)
      eighths[e] = static_cast<__mmask8>(inPlane >= 8 * (e + 1) ? 0xFF
                                         : inPlane <= 8 * e     ? 0
                                                                : (1u << (inPlane - 8 * e)) - 1);
    __m256 sums[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    for (std::size_t r = 0; r < row.rowPieceCount; ++r) {
      const BilinearPiece& rp = row.rowPieces[r];
      const double* top = row.pieceLines[2 * r];
      const double* bottom = row.pieceLines[2 * r + 1];
      const __m512d near = _mm512_set1_pd(rp.near), far = _mm512_set1_pd(rp.far);
      const __m512d length = _mm512_set1_pd(rp.length);
      for (std::size_t t = 0; t < most; ++t) {
        const __m512i step = _mm512_set1_epi64(static_cast<long long>(t));
        const __mmask8 has = static_cast<__mmask8>(painted & _mm512_cmpgt_epi64_mask(count, step));
        const __m512i q = _mm512_add_epi64(first, step);
        const __m512i offsets = _mm512_sub_epi64(q, _mm512_set1_epi64(static_cast<long long>(base)));
        const __mmask8 past16 = _mm512_cmpge_epi64_mask(offsets, _mm512_set1_epi64(16));
        // Where the eight pixels' pieces lie within 16 (or 32) of the first: two (or four)
        // loads and a permute (two and a blend) in place of a gather.
        const auto fromWindow = [&](const double* plane) QUILTORA_AVX512_ROWS {
          const __m512d near16 = _mm512_permutex2var_pd(_mm512_maskz_loadu_pd(eighths[0], plane + base), offsets,
                                                        _mm512_maskz_loadu_pd(eighths[1], plane + base + 8));
          if (!wide) return near16;
          const __m512d far16 = _mm512_permutex2var_pd(_mm512_maskz_loadu_pd(eighths[2], plane + base + 16), offsets,
                                                       _mm512_maskz_loadu_pd(eighths[3], plane + base + 24));
          return _mm512_mask_blend_pd(past16, near16, far16);
        };
        const __m512d columnLength = window ? _mm512_maskz_mov_pd(has, fromWindow(row.columnLength))
                                            : _mm512_mask_i64gather_pd(zero, has, q, row.columnLength, 8);
        // (length x length x sx x sy) rounded to a float, as the plain loop's weight.
        const __m512d product = _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(columnLength, length), sx), sy);
        const __m512d w = _mm512_cvtps_pd(_mm512_cvtpd_ps(product));
        for (int k = 0; k < 3; ++k) {
          const double* topPlane = top + static_cast<std::size_t>(k) * row.planeLength;
          const double* bottomPlane = bottom + static_cast<std::size_t>(k) * row.planeLength;
          __m512d high, low;
          if (window) {
            high = _mm512_maskz_mov_pd(has, fromWindow(topPlane));
            low = _mm512_maskz_mov_pd(has, fromWindow(bottomPlane));
          } else {
            high = _mm512_mask_i64gather_pd(zero, has, q, topPlane, 8);
            low = _mm512_mask_i64gather_pd(zero, has, q, bottomPlane, 8);
          }
          const __m512d value = _mm512_add_pd(_mm512_mul_pd(near, high), _mm512_mul_pd(far, low));
          const __m512d sum = _mm512_add_pd(_mm512_cvtps_pd(sums[k]), _mm512_mul_pd(value, w));
          sums[k] = _mm512_cvtpd_ps(sum);
        }
      }
    }
    // Levels truncated and held to 255 (sums are never negative), into bytes 0 to 2 of each
    // pixel with pieces; byte 3 as it was.
    const __m256i limit = _mm256_set1_epi32(255);
    const __m256i byte0 = _mm256_min_epi32(_mm256_cvttps_epi32(sums[0]), limit);
    const __m256i byte1 = _mm256_min_epi32(_mm256_cvttps_epi32(sums[1]), limit);
    const __m256i byte2 = _mm256_min_epi32(_mm256_cvttps_epi32(sums[2]), limit);
    std::uint8_t* target = row.target + static_cast<std::size_t>(i0) * 4;
    const __m256i old = _mm256_maskz_loadu_epi32(painted, target);
    const __m256i kept = _mm256_and_si256(old, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m256i pixel = _mm256_or_si256(_mm256_or_si256(kept, byte0),
                                          _mm256_or_si256(_mm256_slli_epi32(byte1, 8), _mm256_slli_epi32(byte2, 16)));
    _mm256_mask_storeu_epi32(target, painted, pixel);
  }
}

}  // namespace

AreaBilinearRowKernel areaBilinearRowKernel() {
  return vectorPath() == VectorPath::Avx512 ? areaBilinearRowAvx512 : areaBilinearRowPlain;
}

#else

AreaBilinearRowKernel areaBilinearRowKernel() { return areaBilinearRowPlain; }

#endif
