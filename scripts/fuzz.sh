#!/usr/bin/env bash
# The libFuzzer targets (tests/fuzz/), built in the clang sanitizer build that the test suite
# runs in under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan, shared with
# scripts/sanitize.sh), each run for a bounded time from the seed corpus kept in
# tests/fuzz/corpus/. Inputs the fuzzers find are kept in build-asan/corpus/, not in the
# repository. A crash, a hang or a sanitizer report fails the run.
# KESTRO_FUZZ_SECONDS sets the time per fuzzer (default 120), KESTRO_FUZZ_SEED the random seed
# (default 1, so that a run can be repeated; 0 lets libFuzzer pick one).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_SECONDS="${KESTRO_FUZZ_SECONDS:-120}"
FUZZ_SEED="${KESTRO_FUZZ_SEED:-1}"
FUZZERS=(SettingsFuzzer ValueTextFuzzer)

run_fuzzer() {
    local fuzzer="$1"
    local work="$ASAN_DIR/corpus/$fuzzer"
    local dictionary="$REPO_ROOT/tests/fuzz/$fuzzer.dict"
    local options=(-max_total_time="$FUZZ_SECONDS" -seed="$FUZZ_SEED" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                   -artifact_prefix="$ASAN_DIR/$fuzzer-")
    [ -f "$dictionary" ] && options+=(-dict="$dictionary")
    mkdir -p "$work"

    if ! "$ASAN_DIR/tests/fuzz/$fuzzer" "${options[@]}" "$work" "$REPO_ROOT/tests/fuzz/corpus/$fuzzer" \
            >"$ASAN_DIR/$fuzzer.log" 2>&1; then
        tail -n 80 "$ASAN_DIR/$fuzzer.log" >&2
        log "$fuzzer failed; the input is in $ASAN_DIR/$fuzzer-*"
        exit 1
    fi
    grep -E '^(#[0-9]+ *DONE|stat::)' "$ASAN_DIR/$fuzzer.log" >&2 || true
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$ASAN_DIR/$fuzzer.log")
    printf '    [figure] %s: %s inputs in %s s, corpus of %s files\n' "$fuzzer" "$runs" "$FUZZ_SECONDS" \
        "$(ls "$work" | wc -l)" >&2
}

install_missing_packages

stage "Fuzzers: configure $ASAN_DIR (clang, ASan+UBSan, libFuzzer)" configure_asan
stage "Fuzzers: build ${FUZZERS[*]}" cmake --build "$ASAN_DIR" -j"$JOBS" --target "${FUZZERS[@]}"
for fuzzer in "${FUZZERS[@]}"; do
    stage "Fuzzers: run $fuzzer for $FUZZ_SECONDS s" run_fuzzer "$fuzzer"
done

log "Fuzzers: no crash, hang or report"
