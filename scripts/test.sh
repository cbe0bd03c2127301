#!/usr/bin/env bash
# The whole test suite, set-up included: the unit, host and tool tests in Release. Each stage
# prints its time.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

stage() {
    local name="$1"; shift
    local start=$SECONDS
    "$@"
    printf '    [time] %s: %d s\n' "$name" $((SECONDS - start)) >&2
}

run_ctest() {
    cd "$BUILD_DIR"
    # The host editor tests open windows: without a display they would be skipped.
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$JOBS"
    else
        ctest --output-on-failure -j"$JOBS"
    fi
}

stage "set-up" "$REPO_ROOT/scripts/setup.sh"

log "Building the tests"
stage "build the tests" cmake --build "$BUILD_DIR" -j"$JOBS"

log "Running the tests"
stage "run the tests" run_ctest

# The reliability stages (sanitizer builds, fuzzers, soak) run on their own:
# scripts/sanitize.sh, scripts/fuzz.sh and scripts/soak.sh.
printf '    [time] whole suite: %d s\n' "$SECONDS" >&2
