#!/usr/bin/env bash
# The desktop scan figure: the desktop program's "+ Directory" scan of a folder of COUNT
# photo-sized JPEG files (1152 x 864, about a megapixel each, unless WIDTH and HEIGHT are
# given; 1000 unless COUNT is), made once into a temporary folder, driven through the
# headless platform (bench/desktop_scan.cpp).
#
# bench/desktop_scan.sh BUILD_DIR [COUNT [WIDTH HEIGHT]]
set -euo pipefail
build=${1:?usage: bench/desktop_scan.sh BUILD_DIR [COUNT [WIDTH HEIGHT]]}
count=${2:-1000}
width=${3:-1152}
height=${4:-864}
work=$(mktemp -d "${TMPDIR:-/tmp}/quiltora-scan-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/make_photos" "$work/photos" "$count" "$width" "$height"
echo "desktop scan of $count JPEG files of $width x $height ($(du -sm "$work/photos" | cut -f1) MiB)," \
  "$(nproc) hardware threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"
bench=$(cd "$build" && pwd)/bench
(cd "$work" && "$bench/desktop_scan" "$work/photos" scan)
