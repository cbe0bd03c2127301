# Where `cmake --install` puts things on Linux, as a distribution package lays them out: the
# plug-in bundles where hosts look for them, the programs in bin, the Standalone's menu entry and
# icon, the render tool's manual page and bash completion, and the documentation.
include(GNUInstallDirs)

# Hosts search /usr/lib/lv2 and /usr/lib/vst3 (and the /usr/local twins), never a multiarch
# library folder, so these are lib/ whatever CMAKE_INSTALL_LIBDIR says.
set(KESTRO_INSTALL_LV2DIR "lib/lv2" CACHE PATH "Where the LV2 bundle is installed (under the prefix)")
set(KESTRO_INSTALL_VST3DIR "lib/vst3" CACHE PATH "Where the VST3 bundle is installed (under the prefix)")
# The package's name, used for the Standalone's command, its menu entry and icon, and the docs.
set(KESTRO_PACKAGE_NAME quorvel-kestro-compressor)
set(KESTRO_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")

install(DIRECTORY "$<TARGET_GENEX_EVAL:${KESTRO_LV2_TARGET},$<TARGET_PROPERTY:${KESTRO_LV2_TARGET},JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION "${KESTRO_INSTALL_LV2DIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<TARGET_GENEX_EVAL:KestroCompressor_VST3,$<TARGET_PROPERTY:KestroCompressor_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION "${KESTRO_INSTALL_VST3DIR}" USE_SOURCE_PERMISSIONS)

install(TARGETS kestro-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The Standalone's file is named after the product, with spaces; its command is the package's name.
install(PROGRAMS "$<TARGET_FILE:KestroCompressor_Standalone>"
        DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME ${KESTRO_PACKAGE_NAME})
install(FILES "${KESTRO_PACKAGING_DIR}/${KESTRO_PACKAGE_NAME}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${KESTRO_PACKAGING_DIR}/${KESTRO_PACKAGE_NAME}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${KESTRO_PACKAGING_DIR}/kestro-render.bash-completion"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME kestro-render)

# kestro-render's manual page is its --help and --version texts with a description and examples,
# written when the tool is built, so the page never disagrees with the tool.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    set(_kestro_render_page "${CMAKE_BINARY_DIR}/man/kestro-render.1")
    add_custom_command(OUTPUT "${_kestro_render_page}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND Python3::Interpreter "${KESTRO_PACKAGING_DIR}/help-to-man.py" $<TARGET_FILE:kestro-render>
                "${KESTRO_PACKAGING_DIR}/kestro-render.1-sections" "${_kestro_render_page}"
        DEPENDS kestro-render "${KESTRO_PACKAGING_DIR}/help-to-man.py" "${KESTRO_PACKAGING_DIR}/kestro-render.1-sections"
        COMMENT "Writing kestro-render's manual page"
        VERBATIM)
    add_custom_target(kestro-render-manual ALL DEPENDS "${_kestro_render_page}")
    install(FILES "${_kestro_render_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
else()
    message(STATUS "No Python 3: kestro-render's manual page is neither built nor installed")
endif()
install(FILES "${KESTRO_PACKAGING_DIR}/${KESTRO_PACKAGE_NAME}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTRO_PACKAGE_NAME}")
