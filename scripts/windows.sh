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
    xvfb xauth x11-utils xdotool imagemagick zip unzip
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
    local jpeg_source
    jpeg_source="$(debian_source libjpeg-turbo)"
    cross_build_dependency libjpeg "$jpeg_source" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # The framework's loader asks for libjpeg's internal header, which Debian's -dev package
    # installs and libjpeg's own install does not.
    cp "$jpeg_source/jpegint.h" "$DEPS_PREFIX/include/"
    cross_build_dependency googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
    touch "$stamp"
}

launcher_options() {
    if command -v ccache >/dev/null; then
        echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    fi
}

build_windows() {
    # shellcheck disable=SC2046
    cmake -S "$REPO_ROOT" -B "$WINDOWS_DIR" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DKESTRO_WINDOWS_DEPS="$DEPS_PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DKESTRO_BUILD_BENCH=OFF $(launcher_options) >/dev/null
    flock "$BUILD_LOCK" cmake --build "$WINDOWS_DIR" -j"$JOBS" \
        --target KestroCompressor_VST3 KestroCompressor_Standalone KestroWindowsTest
}

VST3_BUNDLE="$WINDOWS_ARTEFACTS/VST3/$PLUGIN_NAME.vst3"
VST3_MODULE="$VST3_BUNDLE/Contents/x86_64-win/$PLUGIN_NAME.vst3"
STANDALONE_EXE="$WINDOWS_ARTEFACTS/Standalone/$PLUGIN_NAME.exe"
LINUX_REFERENCE_DIR="$WINDOWS_DIR/linux-reference"

# The DLL and the program may need no DLL but Windows' own: the C++ runtime, libgcc and
# winpthread are linked in.
check_imports() {
    local binary dll bad=0
    for binary in "$VST3_MODULE" "$STANDALONE_EXE"; do
        while read -r dll; do
            case "${dll,,}" in
                kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll \
                    | comdlg32.dll | imm32.dll | shlwapi.dll | version.dll | winmm.dll | ws2_32.dll | wininet.dll \
                    | wsock32.dll | iphlpapi.dll | rpcrt4.dll | secur32.dll | uuid.dll | comctl32.dll | dwmapi.dll | setupapi.dll \
                    | msvcrt.dll | crypt32.dll | opengl32.dll | dxgi.dll | d2d1.dll | dwrite.dll | dbghelp.dll \
                    | shcore.dll | netapi32.dll | winhttp.dll | bcrypt.dll | api-ms-win-*.dll) ;;
                *) echo "$(basename "$binary") needs $dll, which is not a Windows system DLL" >&2; bad=1 ;;
            esac
        done < <(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ { print $3 }')
    done
    return "$bad"
}

# The version resource JUCE's build writes from the project: product, company and version, as
# UTF-16 strings in the binaries.
check_version_resources() {
    local binary text
    for binary in "$VST3_MODULE" "$STANDALONE_EXE"; do
        text="$(strings -el "$binary")"
        for wanted in "$PLUGIN_NAME" Quorvel "$LINUX_VERSION" ProductName CompanyName FileVersion; do
            grep -qxF "$wanted" <<<"$text" || { echo "$(basename "$binary") has no \"$wanted\" in its version resource" >&2; return 1; }
        done
    done
}

# The Linux build of the same test program records what Linux shows and renders.
record_linux_references() {
    configure
    flock "$BUILD_LOCK" cmake --build "$BUILD_DIR" -j"$JOBS" --target KestroWindowsTest
    rm -rf "$LINUX_REFERENCE_DIR"
    KESTRO_RECORD_REFERENCE=1 KESTRO_REFERENCE_DIR="$LINUX_REFERENCE_DIR" \
        with_display "$BUILD_DIR/tests/windows/KestroWindowsTest" --gtest_brief=1 >"$WINDOWS_DIR/linux-reference.log"
}

# A Wine prefix of the build's own, quiet, without the Mono and Gecko installers.
use_wine() {
    export WINEPREFIX="$WINDOWS_DIR/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -d "$WINEPREFIX" ]; then
        "$WINE" wineboot --init >/dev/null 2>&1 || true
        # wineboot returns while the new prefix is still being set up; a program started then
        # may find Direct3D's adapters missing (the framework's window code then crashes).
        /usr/lib/wine/wineserver -w
    fi
}

run_windows_tests() {
    use_wine
    (cd "$REPO_ROOT" && KESTRO_REFERENCE_DIR="$LINUX_REFERENCE_DIR" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$WINE" "$WINDOWS_DIR/tests/windows/KestroWindowsTest.exe" --gtest_brief=1)
}

# The Standalone under Wine, started without an audio device: it shows the editor and its notice.
run_standalone_smoke() {
    use_wine
    local launcher="$WINDOWS_DIR/standalone-under-wine.sh"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$WINE" "$STANDALONE_EXE" >"$launcher"
    chmod +x "$launcher"
    KESTRO_SMOKE_NO_DEVICE_ONLY=1 "$REPO_ROOT/tests/host/standalone_smoke.sh" "$launcher" "$WINDOWS_DIR/standalone-wine.png"
}

# The download: the VST3 bundle in the layout hosts expect, the Standalone, the licence and a note.
package_zip() {
    local staging="$WINDOWS_DIR/package/$ZIP_NAME" zip="$REPO_ROOT/dist/$ZIP_NAME.zip"
    rm -rf "$WINDOWS_DIR/package"
    mkdir -p "$staging/$PLUGIN_NAME.vst3/Contents/x86_64-win" "$staging/$PLUGIN_NAME.vst3/Contents/Resources" "$REPO_ROOT/dist"
    x86_64-w64-mingw32-strip -o "$staging/$PLUGIN_NAME.vst3/Contents/x86_64-win/$PLUGIN_NAME.vst3" "$VST3_MODULE"
    x86_64-w64-mingw32-strip -o "$staging/$PLUGIN_NAME.exe" "$STANDALONE_EXE"
    [ -f "$REPO_ROOT/LICENSE" ] && cp "$REPO_ROOT/LICENSE" "$staging/LICENSE.txt"
    sed "s/@VERSION@/$LINUX_VERSION/g" "$REPO_ROOT/docs/windows-install.txt.in" | sed 's/$/\r/' >"$staging/INSTALL.txt"
    rm -f "$zip"
    (cd "$WINDOWS_DIR/package" && zip -q -r -X "$zip" "$ZIP_NAME")
    log "Windows download: $zip ($(du -h "$zip" | cut -f1))"
}

main() {
    local start=$SECONDS
    stage "windows: packages" install_windows_packages
    stage "windows: libraries from Debian's sources" build_dependencies
    stage "windows: cross build" build_windows
    stage "windows: system DLLs only" check_imports
    stage "windows: version resources" check_version_resources
    if [ "$RUN_TESTS" -eq 1 ]; then
        stage "windows: Linux references" record_linux_references
        stage "windows: tests under Wine" run_windows_tests
        stage "windows: Standalone under Wine" run_standalone_smoke
    fi
    stage "windows: package" package_zip
    printf '    [time] windows.sh: %d s\n' $((SECONDS - start)) >&2
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    main
fi
