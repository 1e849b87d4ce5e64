# quenby_platform_sources(<target>
#                         [POSIX <source>...]     every system but Windows
#                         [LINUX <source>...]     Linux only (calls that are not POSIX)
#                         [WINDOWS <source>...]
#                         [POSIX_LIBRARIES <item>...] [WINDOWS_LIBRARIES <item>...])
# Adds the sources of the platform being built to the target (privately), so that a folder names
# each platform's files in one place and shared files need no platform #ifdef. The *_LIBRARIES
# items go to target_link_libraries as they are, keywords included ("PUBLIC Qt6::DBus").
function(quenby_platform_sources target)
    cmake_parse_arguments(P "" "" "POSIX;LINUX;WINDOWS;POSIX_LIBRARIES;WINDOWS_LIBRARIES" ${ARGN})
    if(P_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "quenby_platform_sources: unexpected arguments ${P_UNPARSED_ARGUMENTS}")
    endif()
    if(WIN32)
        set(sources ${P_WINDOWS})
        set(libraries ${P_WINDOWS_LIBRARIES})
    else()
        if(P_LINUX AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
            message(FATAL_ERROR "${target}: ${P_LINUX} need a port to ${CMAKE_SYSTEM_NAME}")
        endif()
        set(sources ${P_POSIX} ${P_LINUX})
        set(libraries ${P_POSIX_LIBRARIES})
    endif()
    if(sources)
        target_sources(${target} PRIVATE ${sources})
    endif()
    if(libraries)
        target_link_libraries(${target} ${libraries})
    endif()
endfunction()
