#!/usr/bin/env bash
# The poster figure: a 40000 x 30000 mosaic (1.2 gigapixels, streamed, TIFF) of the sample
# target from the 360 sample tiles (their 126 landscape ones, Small landscape tiles at scale
# 50), made by quiltora-cli. Prints the plan's estimates (--plan), then the run's wall time
# and peak memory, and how far the estimates were off. Nothing is asserted.
#
# bench/poster.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/poster.sh BUILD_DIR}
cli="$build/quiltora-cli"
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quiltora-poster-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cli" --quiet import "$work/samples" "$here/samples/tiles"
args=(compose "$work/samples" "$here/samples/target.jpg" --type landscape --scale 50 --seed 1
      --output "$work/poster.tif")
echo "poster: 40000 x 30000 pixels, $(nproc) hardware threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"
plan=$("$cli" --quiet "${args[@]}" --plan)
echo "$plan"
estimate=$(sed -n 's/.*time: *about .*(\([0-9]*\) s).*/\1/p' <<<"$plan")
memory=$(sed -n 's/.*, \([0-9.]*\) MB streamed.*/\1/p' <<<"$plan")

/usr/bin/time -f '%e %M' -o "$work/time" "$cli" --quiet "${args[@]}"
read -r wall kilobytes <"$work/time"
bytes=$(stat -c %s "$work/poster.tif")
awk -v w="$wall" -v k="$kilobytes" -v e="$estimate" -v m="$memory" -v b="$bytes" 'BEGIN {
  peak = k * 1024 / 1e6
  printf "poster run: wall %.1f s, peak memory %.1f MB, file %.1f MB\n", w, peak, b / 1e6
  printf "the plan said: about %d s (%+.0f %%), peak %.1f MB streamed (%+.1f %%)\n",
         e, (e - w) / w * 100, m, (m - peak) / peak * 100
}'
