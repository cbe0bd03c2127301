#!/usr/bin/env bash
# The whole test suite, set-up included.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$REPO_ROOT/scripts/setup.sh"

log "Building the tests"
cmake --build "$BUILD_DIR" -j"$JOBS"

log "Running the tests"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$JOBS"
