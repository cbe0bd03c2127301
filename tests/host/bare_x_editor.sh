#!/usr/bin/env bash
# Opens the LV2 editor on an X server that no window manager has touched: a fresh Xvfb of its
# own, in kestro-bare-x-host, which keeps Xlib's default error handler (any X error ends it).
# The editor must open, paint its panel and close, twice, and the host exit with 0.
# Exit 77 means skipped.
# Usage: bare_x_editor.sh <kestro-bare-x-host> <module.so> <bundle directory> <plug-in URI>
set -euo pipefail

host="$1"
module="$2"
bundle="$3"
uri="$4"
start_timeout=20 # seconds for Xvfb to come up

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

command -v Xvfb >/dev/null || skip "Xvfb is missing (scripts/setup.sh installs it)"

scratch="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }; rm -rf "$scratch"' EXIT

# Xvfb picks a free display number and writes it to descriptor 3 once it takes clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq $((start_timeout * 10))); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
    sleep 0.1
done
[ -s "$scratch/display" ] || fail "Xvfb gave no display within ${start_timeout} s"
display=":$(head -n 1 "$scratch/display")"
echo "Xvfb on $display, no window manager"

status=0
DISPLAY="$display" "$host" "$module" "$bundle" "$uri" || status=$?
[ "$status" -eq 0 ] || fail "the host ended with status $status"
echo "PASSED: the editor opened, painted and closed on an X server without a window manager"
