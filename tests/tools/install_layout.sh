#!/usr/bin/env bash
# Installs the build with `cmake --install` into a scratch prefix and checks what a user and a host
# meet there: the bundles where hosts look (a JUCE host's folder scan finds the VST3), the programs,
# a manual page man renders without a warning, the menu entry, icon and bash completion, the docs.
# Usage: install_layout.sh <build dir> <kestro-plugin-scan executable>
set -euo pipefail

build="$1"
scan="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
prefix="$root/usr"

cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for path in \
    "lib/lv2/Quorvel Kestro Compressor.lv2/manifest.ttl" \
    "lib/lv2/Quorvel Kestro Compressor.lv2/kestro_compressor.so" \
    "lib/vst3/Quorvel Kestro Compressor.vst3/Contents/x86_64-linux/Quorvel Kestro Compressor.so" \
    "bin/kestro-render" "bin/quorvel-kestro-compressor" \
    "share/man/man1/kestro-render.1" "share/man/man1/quorvel-kestro-compressor.1" \
    "share/applications/quorvel-kestro-compressor.desktop" \
    "share/icons/hicolor/scalable/apps/quorvel-kestro-compressor.svg" \
    "share/bash-completion/completions/kestro-render" \
    "share/doc/quorvel-kestro-compressor/README.md" "share/doc/quorvel-kestro-compressor/LICENSE"; do
    [ -e "$prefix/$path" ] || fail "not installed: $path"
done
for program in bin/kestro-render bin/quorvel-kestro-compressor; do
    [ -x "$prefix/$program" ] || fail "not executable: $program"
done

# The installed tool runs from where it was installed and names the version in VERSION.
version="$(head -n 1 "$(dirname "$0")/../../VERSION")"
first_line="$("$prefix/bin/kestro-render" --version | head -n 1)"
[ "$first_line" = "kestro-render $version (Quorvel Kestro Compressor)" ] || fail "--version says: $first_line"

# Each page renders without a warning from groff, and kestro-render's names every option --help does.
for page in "$prefix"/share/man/man1/*.1; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)"
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/kestro-render.1" 2>/dev/null | col -b)"
options="$("$prefix/bin/kestro-render" --help | grep -oE '^  --[a-z-]+' | tr -d ' ' | sort -u)"
completion="$prefix/share/bash-completion/completions/kestro-render"
for option in $options; do
    grep -qe "$option" <<<"$rendered" || fail "the manual page lacks $option"
    grep -qe "$option\b" "$completion" || fail "the bash completion lacks $option"
done
bash -n "$completion" || fail "the bash completion does not parse"
grep -q '^Exec=quorvel-kestro-compressor$' "$prefix/share/applications/quorvel-kestro-compressor.desktop" \
    || fail "the menu entry does not start the installed Standalone"

# A JUCE host's plug-in scan of the installed VST3 folder finds the plug-in.
"$scan" "$prefix/lib/vst3" | tee "$root/scan.txt"
grep -q "Quorvel Kestro Compressor (Quorvel, version $version" "$root/scan.txt" || fail "the VST3 scan did not find the plug-in"

[ "$failures" -eq 0 ] && echo "install layout: all checks passed"
exit $((failures > 0))
