#!/usr/bin/env bash
# Shared by the README's commands: where things are, and the Debian packages the project needs.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KESTRO_BUILD_DIR:-$REPO_ROOT/build}"
JOBS="$(nproc 2>/dev/null || echo 2)"
ARTEFACTS="$BUILD_DIR/KestroCompressor_artefacts/Release"
PLUGIN_NAME="$(<"$REPO_ROOT/PRODUCT_NAME")" # the name CMake gives the plug-in's files

REQUIRED_PACKAGES=(
    build-essential cmake pkg-config git
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libsndfile1-dev libebur128-dev libmpfr-dev
    man-db
    clang libclang-rt-14-dev llvm clang-format valgrind
    locales-all
    xvfb xauth fonts-urw-base35 fonts-liberation2
    x11-utils xdotool imagemagick
    lsp-plugins-lv2 calf-plugins
    lv2-dev sordi
    ffmpeg gstreamer1.0-plugins-bad gstreamer1.0-tools ecasound lv2file jalv jackd2
    ardour
    python3
)

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# Runs a command as a named stage and prints its time.
stage() {
    local name="$1"; shift
    local start=$SECONDS
    log "$name"
    "$@"
    printf '    [time] %s: %d s\n' "$name" $((SECONDS - start)) >&2
}

# The sanitizer builds. build-asan is a clang build with AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's coverage: the whole test suite and the fuzzers share its one compile of JUCE.
# build-tsan builds the concurrency test with ThreadSanitizer.
ASAN_DIR="${KESTRO_ASAN_BUILD_DIR:-$REPO_ROOT/build-asan}"
TSAN_DIR="${KESTRO_TSAN_BUILD_DIR:-$REPO_ROOT/build-tsan}"
SANITIZER_SUPPRESSIONS="$REPO_ROOT/tests/sanitizers"

configure_asan() {
    cmake -S "$REPO_ROOT" -B "$ASAN_DIR" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKESTRO_SANITIZE="address;undefined" -DKESTRO_BUILD_FUZZERS=ON -DKESTRO_BUILD_BENCH=OFF >/dev/null
}

configure_tsan() {
    cmake -S "$REPO_ROOT" -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=Release \
        -DKESTRO_SANITIZE="thread" -DKESTRO_BUILD_BENCH=OFF >/dev/null
}

# LeakSanitizer's suppressions name functions, so the sanitizers need the symbolizer to name the
# frames (Debian's llvm package installs it).
use_symbolizer() {
    local symbolizer
    if symbolizer="$(command -v llvm-symbolizer 2>/dev/null)"; then
        export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer"
    fi
}
use_symbolizer
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$SANITIZER_SUPPRESSIONS/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$SANITIZER_SUPPRESSIONS/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$SANITIZER_SUPPRESSIONS/tsan.supp"

# Editor and host tests open windows; give them a virtual display when there is none.
with_display() {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    else
        "$@"
    fi
}

install_missing_packages() {
    local missing=()
    for package in "${REQUIRED_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi

    log "Installing Debian packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    use_symbolizer
}

configure() {
    cmake -S "$REPO_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}
