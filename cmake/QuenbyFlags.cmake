# One INTERFACE target carries the language level, warnings and strict Qt defines for every
# target of the project.
add_library(quenby_flags INTERFACE)
target_compile_features(quenby_flags INTERFACE cxx_std_20)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(quenby_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                                                  -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual)
elseif(MSVC)
    target_compile_options(quenby_flags INTERFACE /W4 /permissive- /utf-8)
endif()
target_compile_definitions(quenby_flags INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CONTEXTLESS_CONNECT
                                                  QT_NO_KEYWORDS QT_NO_FOREACH)
if(QUENBY_WERROR AND MSVC)
    target_compile_options(quenby_flags INTERFACE /WX)
elseif(QUENBY_WERROR)
    target_compile_options(quenby_flags INTERFACE -Werror)
endif()
if(QUENBY_SANITIZE)
    target_compile_options(quenby_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
    target_link_options(quenby_flags INTERFACE -fsanitize=address,undefined)
endif()
if(QUENBY_TSAN)
    if(QUENBY_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    target_compile_options(quenby_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(quenby_flags INTERFACE -fsanitize=thread)
endif()

# The core's one include root: a core header is named by its layer and folder
# (#include "library/Mirror/Mirror.h"), so an include says where the header sits and which floor it
# comes from. Every core library links it publicly.
add_library(quenby_core_root INTERFACE)
target_include_directories(quenby_core_root INTERFACE ${CMAKE_CURRENT_LIST_DIR}/../src/core)
