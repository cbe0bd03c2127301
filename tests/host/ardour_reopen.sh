#!/usr/bin/env bash
# A project reopens exactly in a real DAW: Debian's Ardour, headless (its Lua session tool on the
# dummy audio engine), records a test signal, runs it through the VST3 and the LV2 with values
# off the four-decimal grid, renders each track, saves, closes; a second process reopens the
# session and renders again. The values read back must be the same floats and each reopened
# render the same samples, bit for bit (ardour_reopen_compare.py); a render with the values moved
# onto a grid of 1e-4 of their range must differ, which shows that the comparison hears a lost
# decimal. The Lua side is ardour_reopen.lua. The renders and logs stay in the given directory.
# Exit 77 means skipped: only when Ardour's programs are missing.
# Usage: ardour_reopen.sh <VST3 bundle> <LV2 bundle> <LV2 URI> <directory for renders and logs>
set -euo pipefail

vst3_bundle="$1"
lv2_bundle="$2"
lv2_uri="$3"
out_dir="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
step_timeout=120 # seconds for each Ardour process

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

lua_session="$(command -v ardour7-lua || command -v ardour8-lua || true)"
[ -n "$lua_session" ] || skip "Ardour's Lua session tool (ardour7-lua) is missing (scripts/setup.sh installs ardour)"
scanner="$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1 || true)"
[ -n "$scanner" ] || skip "Ardour's VST3 scanner is missing (scripts/setup.sh installs ardour)"
[ -d "$vst3_bundle" ] || fail "no VST3 bundle at $vst3_bundle"
[ -d "$lv2_bundle" ] || fail "no LV2 bundle at $lv2_bundle"

# A home of its own: Ardour's configuration and plug-in index stay in it.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.vst3" "$scratch/lv2"
rm -rf "$out_dir"
mkdir -p "$out_dir"

# Ardour finds VST3s in ~/.vst3, and only those its scanner has indexed; LV2s along LV2_PATH.
vst3_name="$(basename "$vst3_bundle" .vst3)"
cp -r "$vst3_bundle" "$HOME/.vst3/"
cp -r "$lv2_bundle" "$scratch/lv2/"
export LV2_PATH="$scratch/lv2"
# Ardour trusts its index only when it is strictly newer than the module, to the second.
find "$HOME/.vst3" -name '*.so' -exec touch -d "@$(($(date +%s) - 10))" {} +
LD_LIBRARY_PATH="$(dirname "$scanner")" "$scanner" -q "$HOME/.vst3/$(basename "$vst3_bundle")" \
    || fail "Ardour's VST3 scanner rejected the bundle"

run_step() {
    local step="$1" start=$SECONDS status=0
    timeout "$step_timeout" "$lua_session" "$here/ardour_reopen.lua" "$@" >"$out_dir/$step.log" 2>&1 || status=$?
    grep -E "^(FAILED|Error)" "$out_dir/$step.log" || true
    [ "$status" -eq 0 ] || fail "Ardour's $step step ended with status $status (log: $out_dir/$step.log)"
    if grep -q "^FAILED" "$out_dir/$step.log"; then
        fail "Ardour's $step step failed (log: $out_dir/$step.log)"
    fi
    echo "$step step: $((SECONDS - start)) s"
}

session="$scratch/session"
run_step create "$session" "$out_dir" "$vst3_name" "$lv2_uri"
run_step reopen "$session" "$out_dir"
python3 "$here/ardour_reopen_compare.py" "$out_dir"
