#!/usr/bin/env bash
# A soak of the packaged VST3 in the Release build: an hour of 48 kHz stereo audio with a
# parameter change every block (it runs far faster than real time). Fails on a crash, a
# sample that is not finite, or memory that keeps growing; prints duration and memory figures.
# KESTRO_SOAK_SECONDS sets the length of audio (default 3600).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SOAK_SECONDS="${KESTRO_SOAK_SECONDS:-3600}"

[ -f "$BUILD_DIR/CMakeCache.txt" ] || configure
stage "Soak: build SoakTest (Release)" cmake --build "$BUILD_DIR" -j"$JOBS" --target SoakTest
stage "Soak: $SOAK_SECONDS s of audio through the VST3" "$BUILD_DIR/tests/host/SoakTest" "$SOAK_SECONDS"
