# Writes what each of the program's libraries links PUBLIC and what its
# sources are into the build folder (omp_links.txt) for the links test
# (tests/check_links.py): a library's PUBLIC links are what its headers
# include. Called once every target is made.
function(omp_write_link_map)
    set(folders ${PROJECT_SOURCE_DIR})
    set(targets "")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(made DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND targets ${made})
    endwhile()
    # Where Qt's headers are, one folder a module.
    set(text "qt ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}\n")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$" OR NOT target MATCHES "^omp_")
            continue()
        endif()
        get_target_property(dir ${target} SOURCE_DIR)
        file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
        get_target_property(sources ${target} SOURCES)
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
        get_target_property(private ${target} LINK_LIBRARIES)
        foreach(list sources links private)
            if(NOT ${list})
                set(${list} "")
            endif()
        endforeach()
        # A static library's PRIVATE links come back as $<LINK_ONLY:...>.
        # Links made from another folder are marked by ::@ entries.
        list(FILTER links EXCLUDE REGEX "^(\\$<LINK_ONLY:|::@)")
        list(FILTER private EXCLUDE REGEX "^::@")
        string(APPEND text "target ${target} ${dir}\nsources ${sources}\npublic ${links}\n"
            "links ${private}\n")
    endforeach()
    # Qt's modules, with the modules each brings.
    foreach(module Core Gui Widgets OpenGL OpenGLWidgets DBus Network Test)
        if(TARGET Qt6::${module})
            get_target_property(links Qt6::${module} INTERFACE_LINK_LIBRARIES)
            list(FILTER links INCLUDE REGEX "^Qt6::")
            string(APPEND text "target Qt6::${module} \npublic ${links}\n")
        endif()
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/omp_links.txt "${text}")
endfunction()
