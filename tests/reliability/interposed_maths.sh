#!/usr/bin/env bash
# Runs a test program with the deliberately wrong maths library preloaded (tests/support/wrongmaths)
# and passes on its result; fails as well when the library was not loaded, since the run would
# then prove nothing. Lists the C library's maths calls that remain, with their counts.
#   interposed_maths.sh <wrong maths library> <program> [arguments...]
#
# The golden test's own input signal takes sin and cos from the C library too; its samples are
# those of doubles rounded to float, which one ulp of the double does not move for any of them.
set -euo pipefail

library="$1"
shift
report="$(mktemp)"
trap 'rm -f "$report"' EXIT

status=0
KESTRO_WRONG_MATHS_REPORT="$report" LD_PRELOAD="$library${LD_PRELOAD:+:$LD_PRELOAD}" "$@" || status=$?

if [ ! -s "$report" ]; then
    echo "the wrong maths library ($library) was not loaded: the run proves nothing" >&2
    exit 1
fi
echo "C library maths calls in the run, each answered wrongly:"
sed -n '2,$p' "$report" | sort | sed 's/^/    /'
exit "$status"
