# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64), with the C++
# runtime as DLLs: the programs that link Qt's DLLs share one libstdc++ with them. The "posix"
# variant of the compiler provides std::thread and std::mutex. Programs built here run under Wine
# (tests/windows/wine-run.sh) when CMake or CTest has to run one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUENBY_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENBY_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENBY_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENBY_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUENBY_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh)
