# Cross-compiles for 64-bit Windows as MinGWShared.cmake does, but links everything statically, so
# that the programs need no MinGW DLL beside them: the Qt-free core's test programs and libraries.
include(${CMAKE_CURRENT_LIST_DIR}/MinGWShared.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
