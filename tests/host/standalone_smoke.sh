#!/usr/bin/env bash
# Starts the Standalone app on a virtual X display of its own, waits for its window, takes a
# screenshot and checks that the window shows the editor's panel. It does so twice, with ALSA
# given no device at all and with ALSA's null device: without an output the editor shows its
# notice, whose button opens the audio settings; with one, the notice stays hidden.
# With KESTRO_SMOKE_NO_DEVICE_ONLY set, only the first (the Windows build under Wine, whose
# audio devices are not ALSA's alone). Exit 77 means skipped.
# Usage: standalone_smoke.sh <standalone executable> <screenshot.png>
# (the picture without an output device is kept beside it, as <screenshot>-no-output.png)
set -euo pipefail

app="$1"
final_screenshot="$2"
editor_width=700
editor_height=400
background="#586058"          # the editor's background colour
min_background_pixels=50000   # well over a sixth of the panel; a stray pixel is not an editor
notice_button="#484848"       # the face of the notice's "Audio settings..." button
min_notice_pixels=1500        # the button's face is 128 x 22; the tick boxes show a few dozen
window_timeout=30             # seconds
dialog_title="Audio/MIDI Settings"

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

# A home of its own, so that no audio device saved by an earlier run is reopened, and the two
# ALSA set-ups: nothing at all, and the null device (which plays into nowhere).
scratch="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }; rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"
: >"$scratch/no-device.conf"
printf 'pcm.!default {\n    type null\n}\n' >"$scratch/null-device.conf"

# Pixels of a colour in the window's part of the screenshot.
count_colour() {
    convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage -format %c histogram:info:- \
        | awk -v colour="$1" 'toupper ($0) ~ toupper (colour) { sub (/:.*/, ""); n += $1 } END { print n + 0 }'
}

# The centre of the pixels of a colour, in screen coordinates ("x y"), or nothing.
centre_of_colour() {
    convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage txt:- \
        | awk -v colour="$1" -v left="$x" -v top="$y" -F '[,: ]+' '
            toupper ($0) ~ toupper (colour) { sx += $1; sy += $2; n++ }
            END { if (n > 0) printf "%d %d\n", left + sx / n, top + sy / n }'
}

# The app's visible window with the largest area, or nothing.
largest_window() {
    local candidate area best="" best_area=0
    for candidate in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
        area="$(xwininfo -id "$candidate" 2>/dev/null | awk -F: '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w * h }')"
        if [ "${area:-0}" -gt "$best_area" ]; then best="$candidate" best_area="$area"; fi
    done
    echo "$best"
}

window_holds_editor() {
    local size
    size="$(xwininfo -id "$1" 2>/dev/null | awk -F: '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w + 0, h + 0 }')"
    [ "${size% *}" -ge "$editor_width" ] && [ "${size#* }" -ge "$editor_height" ]
}

# Starts the app with the given ALSA configuration and waits until its editor shows; leaves
# the window's geometry in x, y, width, height and its picture in the screenshot.
show_app() {
    local alsa_config="$1"
    local log="$(dirname "$screenshot")/standalone-smoke.log"
    ALSA_CONFIG_PATH="$alsa_config" "$app" >"$log" 2>&1 &
    pid=$!

    # A window may show before it has its size (under Wine a 12-pixel strip comes first): wait
    # for one as large as the editor, and judge the largest seen if none comes.
    window=""
    for _ in $(seq $((window_timeout * 10))); do
        kill -0 "$pid" 2>/dev/null || fail "the app exited before showing a window (log: $log)"
        window="$(largest_window "$pid")"
        [ -n "$window" ] && window_holds_editor "$window" && break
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
        background_pixels="$(count_colour "$background")"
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
}

stop_app() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

echo "== ALSA without any device"
screenshot="${final_screenshot%.png}-no-output.png"
show_app "$scratch/no-device.conf"
notice_pixels="$(count_colour "$notice_button")"
echo "Notice button $notice_button: $notice_pixels pixels"
[ "$notice_pixels" -ge "$min_notice_pixels" ] \
    || fail "no output device is open, yet the editor shows no notice (see $screenshot)"

read -r button_x button_y <<<"$(centre_of_colour "$notice_button")"
echo "Clicking the notice's button at $button_x,$button_y"
xdotool mousemove --sync "$button_x" "$button_y" click 1
dialog=""
for _ in $(seq $((window_timeout * 10))); do
    dialog="$(xdotool search --onlyvisible --name "$dialog_title" 2>/dev/null | head -n 1 || true)"
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || fail "the notice's button opened no \"$dialog_title\" window"
echo "The notice's button opened the \"$dialog_title\" window"
stop_app
if [ -n "${KESTRO_SMOKE_NO_DEVICE_ONLY:-}" ]; then
    echo "PASSED: the Standalone app shows the editor, with the notice while no output is open"
    exit 0
fi

echo "== ALSA's null device"
screenshot="$final_screenshot"
show_app "$scratch/null-device.conf"
notice_pixels="$(count_colour "$notice_button")"
echo "Notice button $notice_button: $notice_pixels pixels"
[ "$notice_pixels" -lt "$min_notice_pixels" ] \
    || fail "an output device is open, yet the editor shows the notice (see $screenshot)"
stop_app

echo "PASSED: the Standalone app shows the editor, with the notice exactly while no output is open"
