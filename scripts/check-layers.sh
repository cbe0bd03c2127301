#!/usr/bin/env bash
# Fails when a file under source/ includes a header from a layer it may not use: includes point
# downwards (docs/architecture.md). The one upward tie is the compressor's: it creates the editor.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

declare -A MAY_USE=(
    [dsp]=""
    [platform]=""
    [plugin]="dsp platform"
    [gui]="plugin dsp platform"
    [lv2]="plugin dsp platform gui"
)
UPWARD_TIES="plugin/PluginProcessor.cpp:gui/PluginEditor.h"

cd "$REPO_ROOT/source"
status=0
for layer in "${!MAY_USE[@]}"; do
    for file in $(git ls-files "$layer" | grep -E '\.(cpp|h)$'); do
        while read -r header; do
            owner="$(git ls-files "*/$header" | head -1 | cut -d/ -f1)"
            [ -z "$owner" ] || [ "$owner" = "$layer" ] && continue
            [[ " ${MAY_USE[$layer]} " == *" $owner "* ]] && continue
            [[ " $UPWARD_TIES " == *" $file:$owner/$header "* ]] && continue
            echo "source/$file includes $owner/$header: $layer/ may use only: ${MAY_USE[$layer]:-nothing else}" >&2
            status=1
        done < <(sed -n 's/^ *# *include "\([^"]*\)".*/\1/p' "$file")
    done
done
[ "$status" -eq 0 ] && log "Layers: every include points downwards"
exit "$status"
