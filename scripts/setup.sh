#!/usr/bin/env bash
# Set-up and main job: installs what is missing, builds VST3, LV2, Standalone and the render
# tool in Release, installs them for the current user, then renders the demo with the tool.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages

log "Configuring $BUILD_DIR"
configure

log "Building the plug-in (VST3, LV2, Standalone) and kestro-render"
cmake --build "$BUILD_DIR" --target KestroCompressor_All kestro-render -j"$JOBS"

log "Installing the plug-ins for $(id -un)"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/$PLUGIN_NAME.vst3" "$HOME/.lv2/$PLUGIN_NAME.lv2"
cp -r "$ARTEFACTS/VST3/$PLUGIN_NAME.vst3" "$HOME/.vst3/"
cp -r "$ARTEFACTS/LV2/$PLUGIN_NAME.lv2" "$HOME/.lv2/"

mkdir -p "$HOME/.local/bin"
install -m 755 "$BUILD_DIR/tools/kestro-render" "$HOME/.local/bin/kestro-render"

log "Installed: ~/.vst3/$PLUGIN_NAME.vst3, ~/.lv2/$PLUGIN_NAME.lv2, ~/.local/bin/kestro-render"
log "Standalone: \"$ARTEFACTS/Standalone/$PLUGIN_NAME\""

log "Rendering the demo into demo/"
"$BUILD_DIR/tools/kestro-render" --demo "$REPO_ROOT/demo"
