#!/usr/bin/env bash
# The Windows x64 build, made on Linux with MinGW-w64 and tested under Wine: installs the cross
# compiler and Wine, builds the libraries Debian has no MinGW build of from Debian's own source
# packages, builds the VST3, the Standalone and the Windows test program in build-windows/,
# runs the tests under Wine with a virtual display, and leaves the download in dist/.
#   scripts/windows.sh            everything
#   scripts/windows.sh --no-test  build and package only
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

RUN_TESTS=1
case "${1:-}" in
    --no-test) RUN_TESTS=0 ;;
    "") ;;
    *) echo "usage: scripts/windows.sh [--no-test]" >&2; exit 2 ;;
esac

WINDOWS_DIR="${KESTRO_WINDOWS_BUILD_DIR:-$REPO_ROOT/build-windows}"
DEPS_DIR="$WINDOWS_DIR/deps"
DEPS_PREFIX="$DEPS_DIR/prefix"
TOOLCHAIN="$REPO_ROOT/cmake/MinGW-w64-x86_64.cmake"
WINE=/usr/lib/wine/wine64
WINDOWS_ARTEFACTS="$WINDOWS_DIR/KestroCompressor_artefacts/Release"
LINUX_VERSION="$(head -n1 "$REPO_ROOT/VERSION")"
ZIP_NAME="Quorvel-Kestro-Compressor-$LINUX_VERSION-windows-x64"
BUILD_LOCK=/tmp/kestro-build.lock

WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64 binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    wine64 wine
    cmake dpkg-dev googletest juce-modules-source
    xvfb xauth zip unzip
)

# Debian's sources for the libraries it has no MinGW build of (libpng, libjpeg).
DEB_SRC_LIST=/etc/apt/sources.list.d/kestro-deb-src.sources

as_root() {
    if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

install_windows_packages() {
    local missing=()
    for package in "${WINDOWS_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    local update=0
    if [ ${#missing[@]} -gt 0 ]; then update=1; fi
    if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
        log "Enabling Debian's source packages in $DEB_SRC_LIST"
        as_root tee "$DEB_SRC_LIST" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        update=1
    fi
    if [ "$update" -eq 1 ]; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -q
    fi
    if [ ${#missing[@]} -gt 0 ]; then
        log "Installing Debian packages: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
            --no-install-recommends "${missing[@]}"
    fi
}

# Configures, builds and installs one CMake project for Windows into the deps prefix.
cross_build_dependency() {
    local name="$1" source="$2"; shift 2
    cmake -S "$source" -B "$DEPS_DIR/build-$name" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DKESTRO_WINDOWS_DEPS="$DEPS_PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" "$@" >"$DEPS_DIR/$name.log"
    cmake --build "$DEPS_DIR/build-$name" -j"$JOBS" >>"$DEPS_DIR/$name.log"
    cmake --install "$DEPS_DIR/build-$name" >>"$DEPS_DIR/$name.log"
}

# Unpacks a Debian source package once; prints its folder.
debian_source() {
    local package="$1"
    mkdir -p "$DEPS_DIR/src"
    if ! compgen -G "$DEPS_DIR/src/$package-*/" >/dev/null; then
        (cd "$DEPS_DIR/src" && apt-get source -q "$package" >"$DEPS_DIR/$package-source.log" 2>&1)
    fi
    compgen -G "$DEPS_DIR/src/$package-*/" | head -n1
}

# Debian's framework uses the system's zlib, libpng and libjpeg in place of its bundled copies.
# zlib comes for MinGW as a Debian package; libpng and libjpeg are built here, static, from
# Debian's sources. GoogleTest is built from Debian's googletest sources.
build_dependencies() {
    local stamp="$DEPS_PREFIX/.built"
    [ -f "$stamp" ] && return 0
    cross_build_dependency libpng "$(debian_source libpng1.6)" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
    cross_build_dependency libjpeg "$(debian_source libjpeg-turbo)" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    cross_build_dependency googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
    touch "$stamp"
}

build_windows() {
    cmake -S "$REPO_ROOT" -B "$WINDOWS_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DKESTRO_WINDOWS_DEPS="$DEPS_PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DKESTRO_BUILD_BENCH=OFF >/dev/null
    flock "$BUILD_LOCK" cmake --build "$WINDOWS_DIR" -j"$JOBS" \
        --target KestroCompressor_VST3 KestroCompressor_Standalone KestroWindowsTest
}
