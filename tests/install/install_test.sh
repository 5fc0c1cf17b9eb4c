#!/bin/sh
# Installs the build tree given as $1 into a fresh prefix and checks what lands where.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "install test: $*" >&2; exit 1; }
[ -x "$prefix/bin/quiltora-cli" ] || fail "bin/quiltora-cli missing"
"$prefix/bin/quiltora-cli" --version | grep -q '^quiltora-cli ' || fail "installed quiltora-cli does not run"
"$prefix/bin/quiltora-cli" --help | grep -q -- '--repeat-percent' || fail "help lacks the options"
[ -f "$prefix/share/applications/quiltora.desktop" ] || fail "desktop entry missing"
grep -q '^Exec=quiltora$' "$prefix/share/applications/quiltora.desktop" || fail "desktop entry does not start quiltora"
for size in 16 32 48 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/quiltora.png"
  [ -f "$icon" ] || fail "icon ${size} missing"
done
[ -f "$prefix/share/man/man1/quiltora-cli.1" ] || fail "manual page missing"
if [ -n "${QUILTORA_EXPECT_DESKTOP:-}" ]; then
  [ -x "$prefix/bin/quiltora" ] || fail "bin/quiltora missing"
  # Without a display it cannot open its window, and says so with exit code 1.
  rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/quiltora" >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 1 ] || fail "installed quiltora ended with $rc without a display, not 1"
fi
echo "installed into $prefix: ok"
