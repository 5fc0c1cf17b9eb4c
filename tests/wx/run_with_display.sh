#!/bin/sh
# Runs a desktop test on a private virtual display with a throw-away home, so the toolkit's
# settings and recently-used files stay out of the user's. Exit 77 (skipped) without Xvfb.
command -v xvfb-run >/dev/null 2>&1 || exit 77
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@"
