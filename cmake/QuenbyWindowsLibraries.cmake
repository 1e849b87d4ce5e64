# The libraries of the Windows edition, cross-built by scripts/build-windows-libs.sh, under the
# names the Linux build gets from pkg-config, so that the folders link them the same way. Configure
# with the file that script writes (cmake -C), which sets each QUENBY_*_PREFIX.
foreach(library FLAC LAME TAGLIB EBUR128 SNDFILE)
    if(NOT IS_DIRECTORY "${QUENBY_${library}_PREFIX}/lib")
        message(FATAL_ERROR "QUENBY_${library}_PREFIX must name a library that scripts/build-windows-libs.sh made")
    endif()
endforeach()

add_library(PkgConfig::FLAC INTERFACE IMPORTED)
target_include_directories(PkgConfig::FLAC INTERFACE ${QUENBY_FLAC_PREFIX}/include)
target_compile_definitions(PkgConfig::FLAC INTERFACE FLAC__NO_DLL)
# libFLAC's build fortifies its sources: its metadata reader calls the checked string functions,
# which MinGW keeps in libssp.
target_link_libraries(PkgConfig::FLAC INTERFACE ${QUENBY_FLAC_PREFIX}/lib/libFLAC.a ssp)

add_library(PkgConfig::MP3LAME INTERFACE IMPORTED)
target_include_directories(PkgConfig::MP3LAME INTERFACE ${QUENBY_LAME_PREFIX}/include/lame)
target_link_libraries(PkgConfig::MP3LAME INTERFACE ${QUENBY_LAME_PREFIX}/lib/libmp3lame.a)

add_library(PkgConfig::TAGLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::TAGLIB INTERFACE ${QUENBY_TAGLIB_PREFIX}/include
                                                       ${QUENBY_TAGLIB_PREFIX}/include/taglib)
target_compile_definitions(PkgConfig::TAGLIB INTERFACE TAGLIB_STATIC)
target_link_libraries(PkgConfig::TAGLIB INTERFACE ${QUENBY_TAGLIB_PREFIX}/lib/libtag.a)

add_library(PkgConfig::EBUR128 INTERFACE IMPORTED)
target_include_directories(PkgConfig::EBUR128 INTERFACE ${QUENBY_EBUR128_PREFIX}/include)
target_link_libraries(PkgConfig::EBUR128 INTERFACE ${QUENBY_EBUR128_PREFIX}/lib/libebur128.a)

# libsndfile without its external codecs (FLAC, Ogg, MP3): the WAV and AIFF plug-in reads
# uncompressed audio only.
add_library(PkgConfig::SNDFILE INTERFACE IMPORTED)
target_include_directories(PkgConfig::SNDFILE INTERFACE ${QUENBY_SNDFILE_PREFIX}/include)
target_link_libraries(PkgConfig::SNDFILE INTERFACE ${QUENBY_SNDFILE_PREFIX}/lib/libsndfile.a)
