#!/usr/bin/env bash
# Builds the Debian package as Debian builds packages (dpkg-buildpackage with the debian/ folder),
# leaves it as dist/quorvel-kestro-compressor_<version>_amd64.deb and shows lintian's verdict.
# The build is a full Release build of JUCE and the plug-in (about a quarter of an hour on 2 cores).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

PACKAGE=quorvel-kestro-compressor
DIST_DIR="$REPO_ROOT/dist"
# The packaging tools; the build's own packages are debian/control's Build-Depends.
PACKAGING_TOOLS=(dpkg-dev debhelper lintian)

install_build_dependencies() {
    REQUIRED_PACKAGES=("${PACKAGING_TOOLS[@]}")
    install_missing_packages
    if ! (cd "$REPO_ROOT" && dpkg-checkbuilddeps); then
        local sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends "$REPO_ROOT"
    fi
}

check_changelog_version() {
    local project changelog
    project="$(head -n 1 "$REPO_ROOT/VERSION")"
    changelog="$(cd "$REPO_ROOT" && dpkg-parsechangelog -S Version)"
    if [ "$project" != "$changelog" ]; then
        echo "package.sh: VERSION says $project but debian/changelog's latest entry is $changelog;" \
             "add an entry for $project (dch -v $project)" >&2
        exit 1
    fi
}

stage "Packages for the package build" install_build_dependencies
check_changelog_version
VERSION="$(head -n 1 "$REPO_ROOT/VERSION")"
ARCH="$(dpkg --print-architecture)"

# dpkg-buildpackage writes its results beside the source folder: the package is built from a copy
# in build-package/, so that nothing lands outside the repository and the working tree stays as it was.
WORK="$REPO_ROOT/build-package"
SOURCE="$WORK/$PACKAGE-$VERSION"
rm -rf "$WORK"
mkdir -p "$SOURCE"
# What git tracks or would track, as it is in the working tree (a tracked file deleted there is left out).
(cd "$REPO_ROOT" && git ls-files -z --cached --others --exclude-standard \
    | tar --null --files-from=- --ignore-failed-read -cf -) | tar -xf - -C "$SOURCE"

build_package() {
    # A developer's rebuild reuses the compiler cache when there is one (the copy's path stays the same).
    if command -v ccache >/dev/null; then
        export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    fi
    (cd "$SOURCE" && DEB_BUILD_OPTIONS="nocheck parallel=$JOBS ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc)
}
stage "Building the package (dpkg-buildpackage -b)" build_package

mkdir -p "$DIST_DIR"
DEB="$DIST_DIR/${PACKAGE}_${VERSION}_${ARCH}.deb"
mv "$WORK/${PACKAGE}_${VERSION}_${ARCH}.deb" "$DEB"
# The debug symbols come as a package of their own; keep them beside it for whoever needs them.
mv "$WORK"/${PACKAGE}-dbgsym_"${VERSION}"_"${ARCH}".*deb "$DIST_DIR/" 2>/dev/null || true
log "Package: $DEB (its build tree stays in ${SOURCE#"$REPO_ROOT"/}/obj-*/ until the next run)"

log "lintian"
lintian --display-info --pedantic "$DEB"
log "lintian: no error"
