# Where `cmake --install` puts the programs, the decoder plug-ins and
# the desktop integration. Included after src/, so every program target exists here.

include(GNUInstallDirs)

# The installed layout is the one decoderPluginPath looks in: the programs in bin/, the plug-ins in
# lib/quenby/ beside it (a literal "lib", whatever the platform's library folder is called).
foreach(program quenby quenby-cli)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
if(WIN32)
    install(TARGETS bassflac basspcm LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
    install(TARGETS bassflac basspcm LIBRARY DESTINATION lib/quenby)
endif()

if(TARGET quenby AND NOT WIN32)
    set(data ${CMAKE_SOURCE_DIR}/data)
    set(icon ${CMAKE_SOURCE_DIR}/src/gui/Main/images/quenby.svg)
    # The 48 by 48 bitmap is rendered from the one drawing, so the two never drift apart.
    add_executable(quenby_render_icon ${data}/RenderIcon.cpp)
    target_link_libraries(quenby_render_icon PRIVATE Qt6::Gui Qt6::Svg quenby_flags)
    set_target_properties(quenby_render_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data)
    set(png ${CMAKE_BINARY_DIR}/data/${QUENBY_APP_ID}.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND quenby_render_icon ${icon} 48 ${png}
        DEPENDS quenby_render_icon ${icon}
        COMMENT "Rendering the 48x48 application icon"
        VERBATIM)
    add_custom_target(quenby_icon ALL DEPENDS ${png})
    configure_file(${data}/${QUENBY_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/data/${QUENBY_APP_ID}.metainfo.xml
                   @ONLY)

    install(FILES ${data}/${QUENBY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_BINARY_DIR}/data/${QUENBY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${QUENBY_APP_ID}.svg)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
endif()
