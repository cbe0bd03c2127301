#!/usr/bin/env bash
# Benchmarks: builds the bench targets in Release, runs them with repetitions, then writes the
# measured part of docs/performance.md and the chart docs/performance.png. Arguments are passed
# on to the compressor benchmark (e.g. --benchmark_filter=processBlock).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages

log "Configuring $BUILD_DIR"
configure

log "Building the benchmarks"
cmake --build "$BUILD_DIR" --target CompressorBench DetectorFiltersBench -j"$JOBS"

log "Detector filters, per call, next to JUCE's filters"
"$BUILD_DIR/bench/DetectorFiltersBench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

# Repetitions in random order, so that a change of the machine's load or clock during the run
# does not fall on one case only; the report uses the medians.
RESULTS="$BUILD_DIR/bench/compressor-results.json"
log "The whole processor, the floor and the peers (a few minutes)"
"$BUILD_DIR/bench/CompressorBench" \
    --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$RESULTS" --benchmark_out_format=json \
    "$@"

log "Writing docs/performance.md and docs/performance.png"
"$BUILD_DIR/bench/CompressorBench" --report "$RESULTS" "$REPO_ROOT/docs"
log "Done: $REPO_ROOT/docs/performance.md"
