# Sourced by the benchmark scripts: timed_run LABEL WIDTH LOG COMMAND... runs COMMAND with
# its output dropped and its errors in LOG (shown, and the script ended, if it fails),
# prints LABEL (padded to WIDTH) with the wall and processor time it took, and sets wall.
wall=0
timed_run() {
  local label=$1 width=$2 log=$3 times
  shift 3
  local TIMEFORMAT='%R %U %S'
  if ! times=$( { time "$@" >/dev/null 2>"$log"; } 2>&1 ); then
    cat "$log" >&2
    exit 1
  fi
  local user sys
  read -r wall user sys <<<"$times"
  awk -v l="$label" -v n="$width" -v w="$wall" -v u="$user" -v s="$sys" \
    'BEGIN { printf "%-" n "s wall %7.2f s  cpu %7.2f s\n", l, w, u + s }'
}
