# quenby_render_images(<target> <folder>)
# For a Qt without its SVG engine (the Windows build): renders every <folder>/images/NAME.svg to
# bitmaps NAME-SIZE.png at the sizes below (rsvg-convert, Debian's librsvg2-bin), compiles them
# into the resource "images" of <target> under /images, and makes the program's icon file
# quenby.ico from images/quenby.svg, whose resource script the variable QUENBY_ICON_RC names.
set(QUENBY_IMAGE_SIZES 16 20 24 32 40 48 64 128 256)

function(quenby_render_images target folder)
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
    file(GLOB drawings CONFIGURE_DEPENDS ${folder}/images/*.svg)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/rendered)
    file(MAKE_DIRECTORY ${out})
    set(bitmaps)
    set(entries)
    foreach(drawing ${drawings})
        get_filename_component(name ${drawing} NAME_WE)
        foreach(size ${QUENBY_IMAGE_SIZES})
            set(png ${out}/${name}-${size}.png)
            add_custom_command(OUTPUT ${png} COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${drawing}
                               DEPENDS ${drawing} VERBATIM)
            list(APPEND bitmaps ${png})
            string(APPEND entries "    <file>${name}-${size}.png</file>\n")
        endforeach()
    endforeach()
    set(qrc ${out}/images.qrc)
    file(WRITE ${qrc}.in
         "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n${entries}</qresource>\n</RCC>\n")
    configure_file(${qrc}.in ${qrc} COPYONLY)
    set(source ${out}/qrc_images.cpp)
    add_custom_command(OUTPUT ${source} COMMAND Qt6::rcc --name images --output ${source} ${qrc} DEPENDS ${qrc}
                                                                                                         ${bitmaps}
                       VERBATIM)
    target_sources(${target} PRIVATE ${source})

    set(icon ${out}/quenby.ico)
    add_custom_command(OUTPUT ${icon}
                       COMMAND ${IMAGEMAGICK_CONVERT} ${out}/quenby-16.png ${out}/quenby-24.png ${out}/quenby-32.png
                               ${out}/quenby-48.png ${out}/quenby-64.png ${out}/quenby-256.png ${icon}
                       DEPENDS ${bitmaps} VERBATIM)
    add_custom_target(quenby_icon_file DEPENDS ${icon})
    file(WRITE ${out}/quenby_icon.rc "1 ICON \"${icon}\"\n")
    set(QUENBY_ICON_RC ${out}/quenby_icon.rc CACHE INTERNAL "")
endfunction()
