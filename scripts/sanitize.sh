#!/usr/bin/env bash
# The test suite under the sanitizers: AddressSanitizer with UndefinedBehaviorSanitizer over
# every test (build-asan, clang; the fuzzers build there too), ThreadSanitizer over the
# concurrency test (build-tsan). Each build directory compiles JUCE once with its sanitizers and
# builds only what it runs. Any sanitizer report fails the run. Suppressions (JUCE's own code
# only) are in tests/sanitizers/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

REPORT_PATTERN='ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer|ThreadSanitizer: reported'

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

install_missing_packages

stage "ASan+UBSan: configure $ASAN_DIR (clang)" configure_asan
mapfile -t ASAN_TARGETS < <(test_targets "$ASAN_DIR")
stage "ASan+UBSan: build ${#ASAN_TARGETS[@]} test targets" cmake --build "$ASAN_DIR" -j"$JOBS" --target "${ASAN_TARGETS[@]}"
stage "ASan+UBSan: run every test" run_asan

stage "TSan: configure $TSAN_DIR" configure_tsan
stage "TSan: build ConcurrencyTest" cmake --build "$TSAN_DIR" -j"$JOBS" --target ConcurrencyTest
stage "TSan: run ConcurrencyTest" run_tsan

log "Sanitizers: no reports"
