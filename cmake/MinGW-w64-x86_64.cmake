# Cross-compiles for Windows x64 with Debian's MinGW-w64 (the POSIX-threads variant, whose
# libstdc++ has std::thread and std::mutex). The C and C++ runtimes and winpthread are linked
# statically, so the plug-in and the Standalone need only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRO_MINGW_TRIPLE}-windres)

# Libraries built for Windows by scripts/windows.sh land in KESTRO_WINDOWS_DEPS (headers and
# static libraries), beside the compiler's own sysroot.
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRO_MINGW_TRIPLE} ${KESTRO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's CMake package is the host's: its juceaide is a Linux program that runs
# during the build, and its modules are sources compiled here for Windows.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Debian installs it under the build machine's multiarch folder, which a Windows target does not
# search.
file(GLOB KESTRO_HOST_JUCE_CONFIG "/usr/lib/*-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake")
if(KESTRO_HOST_JUCE_CONFIG)
    list(GET KESTRO_HOST_JUCE_CONFIG 0 KESTRO_HOST_JUCE_CONFIG)
    get_filename_component(JUCE_DIR "${KESTRO_HOST_JUCE_CONFIG}" DIRECTORY CACHE)
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under Wine when CMake or a test needs to run one.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
