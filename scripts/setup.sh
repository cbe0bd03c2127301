#!/usr/bin/env bash
# Set-up and main job: installs what is missing, builds VST3, LV2, Standalone and the render
# tool in Release, installs them for the current user, then renders the demo.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages

log "Configuring $BUILD_DIR"
configure

log "Building the plug-in (VST3, LV2, Standalone)"
cmake --build "$BUILD_DIR" --target KestroCompressor_All -j"$JOBS"

log "Installing the plug-ins for $(id -un)"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/$PLUGIN_NAME.vst3" "$HOME/.lv2/$PLUGIN_NAME.lv2"
cp -r "$ARTEFACTS/VST3/$PLUGIN_NAME.vst3" "$HOME/.vst3/"
cp -r "$ARTEFACTS/LV2/$PLUGIN_NAME.lv2" "$HOME/.lv2/"

log "Installed: ~/.vst3/$PLUGIN_NAME.vst3, ~/.lv2/$PLUGIN_NAME.lv2"
log "Standalone: \"$ARTEFACTS/Standalone/$PLUGIN_NAME\""
