#!/usr/bin/env bash
# The house style (.clang-format) over the tracked C++ files.
#   scripts/format.sh           reformats them in place
#   scripts/format.sh --check   changes nothing; fails on any file that is not formatted
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

MODE=fix
case "${1:-}" in
    --check) MODE=check ;;
    "") ;;
    *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

cd "$REPO_ROOT"
mapfile -t FILES < <(git ls-files '*.cpp' '*.h')
if [ "$MODE" = check ]; then
    clang-format --dry-run -Werror "${FILES[@]}"
    log "Formatting: ${#FILES[@]} files as .clang-format has them"
else
    clang-format -i "${FILES[@]}"
fi
