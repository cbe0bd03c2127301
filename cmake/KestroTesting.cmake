# Test and benchmark targets: each links the plug-in's shared-code library (JUCE compiled once)
# and, when it loads the packaged plug-ins as a host does, is told where they are and rebuilt
# after them.
#
#   kestro_add_test(NAME SOURCES a.cpp ... [NEEDS_VST3] [NEEDS_LV2] [NEEDS_STANDALONE]
#                   [INCLUDES dir ...] [LIBRARIES lib ...] [LABELS label ...] [NO_DISCOVERY])
#   kestro_add_benchmark(NAME SOURCES a.cpp ... [NEEDS_VST3] [NEEDS_LV2] [LIBRARIES lib ...])

set(KESTRO_TESTS_DIR "${CMAKE_SOURCE_DIR}/tests")

# The allocation and lock counter of the real-time tests and the benchmark: a source of its own,
# added only where wanted, since it replaces operator new and malloc in the whole executable.
set(KESTRO_AUDIO_THREAD_PROBE "${KESTRO_TESTS_DIR}/support/probe/AudioThreadProbe.cpp")
set(KESTRO_AUDIO_THREAD_PROBE_DIR "${KESTRO_TESTS_DIR}/support/probe")

# Where the packaged plug-ins land, written once for everything that loads them.
set(KESTRO_VST3_ARTEFACT
    "$<TARGET_GENEX_EVAL:KestroCompressor_VST3,$<TARGET_PROPERTY:KestroCompressor_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(KESTRO_LV2_ARTEFACT
    "$<TARGET_GENEX_EVAL:KestroCompressor_LV2,$<TARGET_PROPERTY:KestroCompressor_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")

# Points a target at the packaged formats it loads and builds them first.
function(kestro_use_packaged_plugins target)
    cmake_parse_arguments(ARG "NEEDS_VST3;NEEDS_LV2;NEEDS_STANDALONE" "" "" ${ARGN})
    if(ARG_NEEDS_VST3)
        add_dependencies(${target} KestroCompressor_VST3)
        target_compile_definitions(${target} PRIVATE "KESTRO_VST3_PATH=\"${KESTRO_VST3_ARTEFACT}\"")
    endif()
    if(ARG_NEEDS_LV2)
        add_dependencies(${target} KestroCompressor_LV2)
        target_compile_definitions(${target} PRIVATE
            "KESTRO_LV2_PATH=\"${KESTRO_LV2_ARTEFACT}\""
            "KESTRO_LV2_BINARY=\"$<TARGET_FILE:KestroCompressor_LV2>\""
            "KESTRO_LV2_URI=\"${KESTRO_LV2_URI}\"")
    endif()
    if(ARG_NEEDS_STANDALONE)
        add_dependencies(${target} KestroCompressor_Standalone)
    endif()
endfunction()

function(kestro_add_test name)
    cmake_parse_arguments(ARG "NEEDS_VST3;NEEDS_LV2;NEEDS_STANDALONE;NO_DISCOVERY" ""
                          "SOURCES;INCLUDES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kestro_link_engine(${name})
    target_include_directories(${name} PRIVATE ${KESTRO_TESTS_DIR}/support ${ARG_INCLUDES})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${ARG_LIBRARIES})
    target_compile_definitions(${name} PRIVATE KESTRO_TEST_DATA_DIR="${KESTRO_TESTS_DIR}/data")
    set(formats)
    foreach(format VST3 LV2 STANDALONE)
        if(ARG_NEEDS_${format})
            list(APPEND formats NEEDS_${format})
        endif()
    endforeach()
    kestro_use_packaged_plugins(${name} ${formats})
    if(NOT ARG_NO_DISCOVERY)
        if(NOT ARG_LABELS)
            set(ARG_LABELS unit)
        endif()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

function(kestro_add_benchmark name)
    cmake_parse_arguments(ARG "NEEDS_VST3;NEEDS_LV2" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kestro_link_engine(${name})
    target_include_directories(${name} PRIVATE ${KESTRO_TESTS_DIR}/support)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    set(formats)
    foreach(format VST3 LV2)
        if(ARG_NEEDS_${format})
            list(APPEND formats NEEDS_${format})
        endif()
    endforeach()
    kestro_use_packaged_plugins(${name} ${formats})
endfunction()
