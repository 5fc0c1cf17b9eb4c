// Which vector instructions the engine's kernels use. The widest the processor has by
// default; the environment variable QUILTORA_VECTOR (plain, avx2 or avx512), read once,
// caps it, so each path can be timed and compared on one machine; QUILTORA_SCALAR=1 means
// plain. Every path gives the same bytes.
#pragma once

enum class VectorPath { Plain = 0, Avx2 = 1, Avx512 = 2 };

// The widest path the processor runs (AVX-512 needs its F, BW, DQ and VL parts).
VectorPath widestVectorPath();

// The path the kernels use: the widest, capped by QUILTORA_VECTOR, plain under the scalar
// switch. An unknown value of QUILTORA_VECTOR is ignored.
VectorPath vectorPath();

// path, or the widest the processor runs when it runs no wider.
VectorPath supportedVectorPath(VectorPath path);

// "plain", "avx2" or "avx512".
const char* vectorPathName(VectorPath path);
