#!/usr/bin/env bash
# The whole test suite, set-up included: the house style of the C++ files (scripts/format.sh)
# and the direction of their includes (scripts/check-layers.sh), the unit, host and tool tests in
# Release, a sampled accuracy check of the maths unit against MPFR (tools/maths-check), then the
# reliability stages: kestro-render over hostile input files under valgrind, every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency test under ThreadSanitizer, the
# fuzzers, the soak of the packaged VST3, and the Windows build tested under Wine
# (scripts/windows.sh).
# Each stage prints its time.
#   scripts/test.sh           everything (what CI runs)
#   scripts/test.sh --quick   the Release suite only
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

QUICK=0
case "${1:-}" in
    --quick) QUICK=1 ;;
    "") ;;
    *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

run_ctest() {
    cd "$BUILD_DIR"
    with_display ctest --output-on-failure -j"$JOBS"
}

# The corpus of hostile input files (tests/tools/HostileInputs.cpp) with kestro-render under
# valgrind's memcheck, which must find no error in the readers and decoders (an uninitialised
# value, a read beyond a buffer): the sanitizer build does not check the system's libraries.
hostile_files() {
    KESTRO_RENDER_WRAPPER="valgrind -q --error-exitcode=99" \
        "$BUILD_DIR/tests/tools/KestroRenderToolTest" --gtest_filter='KestroRenderTool.HostileInputs*'
}

stage "set-up" "$REPO_ROOT/scripts/setup.sh"
stage "formatting" "$REPO_ROOT/scripts/format.sh" --check
stage "layers" "$REPO_ROOT/scripts/check-layers.sh"
stage "build the tests" cmake --build "$BUILD_DIR" -j"$JOBS"
stage "run the tests" run_ctest
stage "maths" "$BUILD_DIR/tools/maths-check" --sampled --threads "$JOBS"

if [ "$QUICK" -eq 0 ]; then
    stage "hostile files" hostile_files
    stage "sanitizers" "$REPO_ROOT/scripts/sanitize.sh"
    stage "fuzzers" "$REPO_ROOT/scripts/fuzz.sh"
    stage "soak" "$REPO_ROOT/scripts/soak.sh"
    stage "windows" "$REPO_ROOT/scripts/windows.sh"
fi

printf '    [time] whole suite: %d s\n' "$SECONDS" >&2
