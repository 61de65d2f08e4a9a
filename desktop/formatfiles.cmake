# The desktop files made from the media formats table
# (media/mediaformats.cpp) at build time, so that they
# name what the player opens: the desktop entry's MimeType line and the
# bash and zsh completion's file patterns, and the package's description
# with the formats it names. OMP_DESKTOP_ENTRY_IN is the entry they start
# from; OMP_DESKTOP_ENTRY, OMP_BASH_COMPLETION and OMP_ZSH_COMPLETION are
# the files installed, OMP_PACKAGE_DESCRIPTION the text cmake/Package.cmake
# gives the package.
set(OMP_DESKTOP_ENTRY_IN ${CMAKE_CURRENT_LIST_DIR}/orvids-media-player.desktop)
set(OMP_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/desktop/orvids-media-player.desktop)
set(OMP_BASH_COMPLETION ${CMAKE_BINARY_DIR}/desktop/orvids-media-player.bash)
set(OMP_ZSH_COMPLETION ${CMAKE_BINARY_DIR}/desktop/_orvids-media-player)
set(OMP_PACKAGE_DESCRIPTION ${CMAKE_BINARY_DIR}/desktop/package-description.txt)

add_executable(omp-desktop-formatfiles ${CMAKE_CURRENT_LIST_DIR}/formatfiles.cpp)
target_link_libraries(omp-desktop-formatfiles PRIVATE omp::media_interface omp::warnings)
add_custom_command(OUTPUT ${OMP_DESKTOP_ENTRY}
    COMMAND omp-desktop-formatfiles entry ${OMP_DESKTOP_ENTRY_IN} ${OMP_DESKTOP_ENTRY}
    DEPENDS omp-desktop-formatfiles ${OMP_DESKTOP_ENTRY_IN}
    COMMENT "Writing the desktop entry's file types from the media formats table")
add_custom_command(OUTPUT ${OMP_BASH_COMPLETION} ${OMP_ZSH_COMPLETION}
    COMMAND omp-desktop-formatfiles completion
        ${CMAKE_CURRENT_LIST_DIR}/orvids-media-player.bash.in ${OMP_BASH_COMPLETION}
    COMMAND omp-desktop-formatfiles completion
        ${CMAKE_CURRENT_LIST_DIR}/_orvids-media-player.in ${OMP_ZSH_COMPLETION}
    DEPENDS omp-desktop-formatfiles ${CMAKE_CURRENT_LIST_DIR}/orvids-media-player.bash.in
        ${CMAKE_CURRENT_LIST_DIR}/_orvids-media-player.in
    COMMENT "Writing the shell completion's file patterns from the media formats table")
add_custom_command(OUTPUT ${OMP_PACKAGE_DESCRIPTION}
    COMMAND omp-desktop-formatfiles description
        ${CMAKE_CURRENT_LIST_DIR}/package-description.in ${OMP_PACKAGE_DESCRIPTION}
    DEPENDS omp-desktop-formatfiles ${CMAKE_CURRENT_LIST_DIR}/package-description.in
    COMMENT "Writing the package's description from the media formats table")
add_custom_target(omp_desktop_entry ALL
    DEPENDS ${OMP_DESKTOP_ENTRY} ${OMP_BASH_COMPLETION} ${OMP_ZSH_COMPLETION}
        ${OMP_PACKAGE_DESCRIPTION})
