#!/usr/bin/env bash
# The import figure: quiltora-cli import of a folder of 1000 photo-sized JPEG files
# (1152 x 864, about a megapixel each), made once into a temporary folder, on every thread
# and on one (QUILTORA_THREADS=1). Prints the wall and CPU time of each and the speed-up,
# and checks that both give the same database bytes.
#
# bench/cli_import.sh BUILD_DIR [COUNT]
set -euo pipefail
build=${1:?usage: bench/cli_import.sh BUILD_DIR [COUNT]}
count=${2:-1000}
cli="$build/quiltora-cli"
work=$(mktemp -d "${TMPDIR:-/tmp}/quiltora-import-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/make_photos" "$work/photos" "$count" 1152 864
echo "import of $count JPEG files of 1152 x 864 ($(du -sm "$work/photos" | cut -f1) MiB)," \
  "$(nproc) hardware threads, load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Imports the folder into a fresh database $work/NAME.qdb under `env ARGS`; sets wall.
source "$(dirname "$0")/timed_run.sh"
run_import() {
  local label=$1 name=$2
  shift 2
  rm -f "$work/$name.qdb"
  timed_run "$label" 20 "$work/$name.log" env "$@" "$cli" import "$work/$name" "$work/photos"
}

run_import "all threads" all -u QUILTORA_THREADS
all=$wall
run_import "QUILTORA_THREADS=1" one QUILTORA_THREADS=1
one=$wall
if cmp -s "$work/all.qdb" "$work/one.qdb"; then same="the same bytes"; else same="DIFFERENT bytes"; fi
awk -v a="$all" -v o="$one" -v s="$same" 'BEGIN { printf "speed-up %.1fx; the databases: %s\n", o / a, s }'
