#!/usr/bin/env bash
# The libFuzzer targets (tests/fuzz/) in a clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz), each run for a bounded time from the seed corpus
# kept in tests/fuzz/corpus/. Inputs the fuzzers find are kept in build-fuzz/corpus/, not in
# the repository. A crash, a hang or a sanitizer report fails the run.
# KESTRO_FUZZ_SECONDS sets the time per fuzzer (default 120).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_DIR="${KESTRO_FUZZ_BUILD_DIR:-$REPO_ROOT/build-fuzz}"
FUZZ_SECONDS="${KESTRO_FUZZ_SECONDS:-120}"
FUZZERS=(SettingsFuzzer ValueTextFuzzer)
SUPPRESSIONS="$REPO_ROOT/tests/sanitizers"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"

stage() {
    local name="$1"; shift
    local start=$SECONDS
    log "$name"
    "$@"
    printf '    [time] %s: %d s\n' "$name" $((SECONDS - start)) >&2
}

configure_fuzz() {
    cmake -S "$REPO_ROOT" -B "$FUZZ_DIR" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKESTRO_SANITIZE="address;undefined" -DKESTRO_BUILD_FUZZERS=ON \
        -DKESTRO_BUILD_TESTS=OFF -DKESTRO_BUILD_BENCH=OFF >/dev/null
}

run_fuzzer() {
    local fuzzer="$1"
    local work="$FUZZ_DIR/corpus/$fuzzer"
    local dictionary="$REPO_ROOT/tests/fuzz/$fuzzer.dict"
    local options=(-max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix="$FUZZ_DIR/$fuzzer-")
    [ -f "$dictionary" ] && options+=(-dict="$dictionary")
    mkdir -p "$work"

    if ! "$FUZZ_DIR/tests/fuzz/$fuzzer" "${options[@]}" "$work" "$REPO_ROOT/tests/fuzz/corpus/$fuzzer" \
            >"$FUZZ_DIR/$fuzzer.log" 2>&1; then
        tail -n 80 "$FUZZ_DIR/$fuzzer.log" >&2
        log "$fuzzer failed; the input is in $FUZZ_DIR/$fuzzer-*"
        exit 1
    fi
    grep -E '^(#[0-9]+ *DONE|stat::)' "$FUZZ_DIR/$fuzzer.log" >&2 || true
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$FUZZ_DIR/$fuzzer.log")
    printf '    [figure] %s: %s inputs in %s s, corpus of %s files\n' "$fuzzer" "$runs" "$FUZZ_SECONDS" \
        "$(ls "$work" | wc -l)" >&2
}

stage "Fuzzers: configure $FUZZ_DIR (clang, ASan+UBSan, libFuzzer)" configure_fuzz
stage "Fuzzers: build ${FUZZERS[*]}" cmake --build "$FUZZ_DIR" -j"$JOBS" --target "${FUZZERS[@]}"
for fuzzer in "${FUZZERS[@]}"; do
    stage "Fuzzers: run $fuzzer for $FUZZ_SECONDS s" run_fuzzer "$fuzzer"
done

log "Fuzzers: no crash, hang or report"
