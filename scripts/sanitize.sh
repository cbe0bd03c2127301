#!/usr/bin/env bash
# The test suite under the sanitizers: AddressSanitizer with UndefinedBehaviorSanitizer over
# every test (build-asan), ThreadSanitizer over the concurrency test (build-tsan). Each build
# directory compiles JUCE once with its sanitizer and builds only the test targets. Any
# sanitizer report fails the run. Suppressions (JUCE's own code only) are in tests/sanitizers/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ASAN_DIR="${KESTRO_ASAN_BUILD_DIR:-$REPO_ROOT/build-asan}"
TSAN_DIR="${KESTRO_TSAN_BUILD_DIR:-$REPO_ROOT/build-tsan}"
SUPPRESSIONS="$REPO_ROOT/tests/sanitizers"
REPORT_PATTERN='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer|ThreadSanitizer: reported'

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$SUPPRESSIONS/tsan.supp"

# Editor tests draw through the windowing system's fonts; give them a display if there is none.
with_display() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}

stage() {
    local name="$1"; shift
    local start=$SECONDS
    log "$name"
    "$@"
    printf '    [time] %s: %d s\n' "$name" $((SECONDS - start)) >&2
}

configure_sanitized() {
    cmake -S "$REPO_ROOT" -B "$1" -DCMAKE_BUILD_TYPE=Release -DKESTRO_SANITIZE="$2" -DKESTRO_BUILD_BENCH=OFF >/dev/null
}

# The gtest executables the build defines (named *Test by convention; the soak is run by soak.sh).
test_targets() {
    cmake --build "$1" --target help | sed -n 's/^\.\.\. \([A-Za-z0-9_]*Test\)$/\1/p' | grep -v -x SoakTest
}

fail_on_reports() {
    if grep -E -n "$REPORT_PATTERN" "$1" >&2; then
        log "Sanitizer reports in $1"
        exit 1
    fi
}

run_asan() {
    cd "$ASAN_DIR"
    with_display ctest --output-on-failure -j"$JOBS" --timeout 1800
    fail_on_reports "$ASAN_DIR/Testing/Temporary/LastTest.log"
}

run_tsan() {
    local log_file="$TSAN_DIR/ConcurrencyTest.log"
    with_display "$TSAN_DIR/tests/ConcurrencyTest" 2>&1 | tee "$log_file"
    fail_on_reports "$log_file"
}

stage "ASan+UBSan: configure $ASAN_DIR" configure_sanitized "$ASAN_DIR" "address;undefined"
mapfile -t ASAN_TARGETS < <(test_targets "$ASAN_DIR")
stage "ASan+UBSan: build ${#ASAN_TARGETS[@]} test targets" cmake --build "$ASAN_DIR" -j"$JOBS" --target "${ASAN_TARGETS[@]}"
stage "ASan+UBSan: run every test" run_asan

stage "TSan: configure $TSAN_DIR" configure_sanitized "$TSAN_DIR" "thread"
stage "TSan: build ConcurrencyTest" cmake --build "$TSAN_DIR" -j"$JOBS" --target ConcurrencyTest
stage "TSan: run ConcurrencyTest" run_tsan

log "Sanitizers: no reports"
