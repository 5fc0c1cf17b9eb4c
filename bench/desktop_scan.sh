#!/usr/bin/env bash
# The desktop scan figure: the desktop program's "+ Directory" scan of a folder of COUNT
# photo-sized JPEG files (1152 x 864, about a megapixel each; 1000 unless given), made once
# into a temporary folder, driven through the headless platform (bench/desktop_scan.cpp).
#
# bench/desktop_scan.sh BUILD_DIR [COUNT]
set -euo pipefail
build=${1:?usage: bench/desktop_scan.sh BUILD_DIR [COUNT]}
count=${2:-1000}
work=$(mktemp -d "${TMPDIR:-/tmp}/quiltora-scan-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/make_photos" "$work/photos" "$count" 1152 864
echo "desktop scan of $count JPEG files of 1152 x 864 ($(du -sm "$work/photos" | cut -f1) MiB)," \
  "$(nproc) hardware threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"
bench=$(cd "$build" && pwd)/bench
(cd "$work" && "$bench/desktop_scan" "$work/photos" scan)
