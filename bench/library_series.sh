#!/usr/bin/env bash
# The library-size series: quiltora-cli compose of a 640 x 480 target at the default
# settings (160 x 90 Small portrait cells) from databases of 2,000 and 20,000 generated
# photos (45 in every 100 portrait: 900 and 9,000 MiniPics offered), and a poster of
# 480 x 270 cells (--scale 9) from the 2,000, each on every thread and on one
# (QUILTORA_THREADS=1; the 20,000 on one thread only with SERIES_ONE_THREAD=1). Given a
# second build directory (a build of another version, such as the main branch), the same
# runs on every thread on that build too, side by side, and the mosaics compared byte for
# byte.
#
# bench/library_series.sh BUILD_DIR [OTHER_BUILD_DIR]
set -euo pipefail
build=${1:?usage: bench/library_series.sh BUILD_DIR [OTHER_BUILD_DIR]}
other=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/quiltora-series-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/make_library" "$work/lib2000" 2000
"$build/bench/make_library" "$work/lib20000" 20000
"$build/bench/make_photos" "$work/target" 1 640 480
target="$work/target/photo0000.jpg"
echo "library-size series, $(nproc) hardware threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Composes with the cli of a build under `env ARGS`; prints the wall and processor time and
# leaves the mosaic in $work/OUT.bmp; sets wall. SERIES_ARGS, split into words, are added.
source "$(dirname "$0")/timed_run.sh"
run_compose() {
  local label=$1 cli=$2 db=$3 out=$4
  shift 4
  # shellcheck disable=SC2086
  timed_run "$label" 44 "$work/$out.log" env "$@" "$cli" compose "$work/$db" "$target" --seed 1 --quiet \
    --output "$work/$out.bmp" ${SERIES_ARGS:-}
}

series() {
  local name=$1 cli=$2 one=$3
  run_compose "$name: 2,000 photos, all threads" "$cli" lib2000 "$name-2000" -u QUILTORA_THREADS
  local all2000=$wall
  if [ "$one" = 1 ]; then
    run_compose "$name: 2,000 photos, one thread" "$cli" lib2000 "$name-2000-one" QUILTORA_THREADS=1
    awk -v a="$all2000" -v o="$wall" 'BEGIN { printf "  speed-up %.1fx\n", o / a }'
  fi
  run_compose "$name: 20,000 photos, all threads" "$cli" lib20000 "$name-20000" -u QUILTORA_THREADS
  if [ "$one" = 1 ] && [ "${SERIES_ONE_THREAD:-0}" = 1 ]; then
    local all20000=$wall
    run_compose "$name: 20,000 photos, one thread" "$cli" lib20000 "$name-20000-one" QUILTORA_THREADS=1
    awk -v a="$all20000" -v o="$wall" 'BEGIN { printf "  speed-up %.1fx\n", o / a }'
  fi
  SERIES_ARGS="--scale 9" run_compose "$name: 480 x 270-cell poster, 2,000, all threads" "$cli" lib2000 "$name-poster" -u QUILTORA_THREADS
}

series this "$build/quiltora-cli" 1
for one in 2000-one 20000-one; do
  if [ -f "$work/this-$one.bmp" ] && ! cmp -s "$work/this-${one%-one}.bmp" "$work/this-$one.bmp"; then
    echo "DIFFERENT bytes on one thread ($one)"
  fi
done
if [ -n "$other" ]; then
  series other "$other/quiltora-cli" 0
  for case in 2000 20000 poster; do
    if cmp -s "$work/this-$case.bmp" "$work/other-$case.bmp"; then same="the same bytes"; else same="DIFFERENT bytes"; fi
    echo "$case: this build and the other: $same"
  done
fi
