#!/usr/bin/env bash
# Starts the Standalone app on a virtual X display of its own, waits for its window, takes a
# screenshot and checks that the window shows the editor's panel. Exit 77 means skipped.
# Usage: standalone_smoke.sh <standalone executable> <screenshot.png>
set -euo pipefail

app="$1"
screenshot="$2"
editor_width=700
editor_height=400
background="#586058"          # the editor's background colour
min_background_pixels=50000   # well over a sixth of the panel; a stray pixel is not an editor
window_timeout=30             # seconds

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

# Re-run inside a virtual display, so that other tests' windows cannot cover the app's.
if [ -z "${KESTRO_SMOKE_ON_XVFB:-}" ]; then
    command -v xvfb-run >/dev/null || skip "xvfb-run is missing (scripts/setup.sh installs it)"
    exec env KESTRO_SMOKE_ON_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

for tool in xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh installs it)"
done
[ -x "$app" ] || fail "no Standalone app at $app"

log="$(dirname "$screenshot")/standalone-smoke.log"
"$app" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

window=""
for _ in $(seq $((window_timeout * 10))); do
    kill -0 "$pid" 2>/dev/null || fail "the app exited before showing a window (log: $log)"
    window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window of the app appeared within ${window_timeout} s"

geometry="$(xwininfo -id "$window")"
field() { awk -v name="$1" -F: '$1 ~ name { gsub (/ /, "", $2); print $2 }' <<<"$geometry"; }
x="$(field 'Absolute upper-left X')"
y="$(field 'Absolute upper-left Y')"
width="$(field 'Width')"
height="$(field 'Height')"
echo "Window $window of the app: ${width}x${height} at $x,$y"

# The editor paints once the message loop runs; wait until its panel shows.
background_pixels=0
for _ in $(seq 20); do
    import -window root "$screenshot"
    background_pixels="$(convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage \
                             -format %c histogram:info:- | awk -v colour="$background" \
                             'toupper ($0) ~ toupper (colour) { sub (/:.*/, ""); n += $1 } END { print n + 0 }')"
    [ "$background_pixels" -ge "$min_background_pixels" ] && break
    sleep 0.5
done
echo "Screenshot: $screenshot"
echo "Editor background $background: $background_pixels pixels in the window"

kill -0 "$pid" 2>/dev/null || fail "the app exited while showing its window (log: $log)"
[ "$width" -ge "$editor_width" ] && [ "$height" -ge "$editor_height" ] \
    || fail "the window is ${width}x${height}, smaller than the ${editor_width}x${editor_height} editor"
[ "$background_pixels" -ge "$min_background_pixels" ] \
    || fail "the window does not show the editor's panel (see $screenshot)"
echo "PASSED: the Standalone app shows the editor"
