# Install rules: the program folder under lib/orvids-media-player, the
# launcher, desktop entry, icons and metadata.
#
#   <prefix>/bin/orvids-media-player                 launcher (sh)
#   <prefix>/lib/orvids-media-player/                program folder: the
#       executable, skins/, pictor.exe when built
#   <prefix>/lib/orvids-media-player/examples/       example plugins (ELF)
#   <prefix>/share/applications/orvids-media-player.desktop
#       (Exec and TryExec name the installed launcher by its absolute path)
#   <prefix>/share/metainfo/io.github.orvids_media_player.metainfo.xml
#   <prefix>/share/icons/hicolor/<size>/apps/orvids-media-player.{png,svg}
#   <prefix>/share/man/man1/orvids-media-player.1.gz
#   <prefix>/share/bash-completion/completions/orvids-media-player
#   <prefix>/share/zsh/vendor-completions/_orvids-media-player
#   <prefix>/share/doc/orvids-media-player/copyright  the licence
#   <prefix>/include/orvids/plugin.h                 the plugin header
#
# `make uninstall` runs omp_uninstall.cmake from the build folder: it removes
# what the install manifest lists and the player's own folders.
set(OMP_INSTALL_BINDIR bin CACHE STRING "Launcher folder, relative to the prefix")
set(OMP_INSTALL_PROGRAMDIR lib/orvids-media-player CACHE STRING
    "Program folder (executable, skins, add-ons), relative to the prefix")
set(OMP_INSTALL_DATADIR share CACHE STRING "Shared data folder, relative to the prefix")
set(OMP_INSTALL_INCLUDEDIR include CACHE STRING "Header folder, relative to the prefix")

set(OMP_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/desktop)
set(OMP_DESKTOP_ID orvids-media-player)
set(OMP_APPSTREAM_ID io.github.orvids_media_player)

# The program folder.
install(TARGETS orvids-media-player RUNTIME DESTINATION ${OMP_INSTALL_PROGRAMDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/skins/
    DESTINATION ${OMP_INSTALL_PROGRAMDIR}/skins
    FILES_MATCHING PATTERN "*.bmp" PATTERN "*.BMP")
if(TARGET pictor)
    install(TARGETS pictor RUNTIME DESTINATION ${OMP_INSTALL_PROGRAMDIR})
endif()

# The launcher finds the program folder from its own resolved path.
file(RELATIVE_PATH OMP_LAUNCHER_TO_PROGRAM
    /prefix/${OMP_INSTALL_BINDIR} /prefix/${OMP_INSTALL_PROGRAMDIR})
configure_file(${OMP_DESKTOP_DIR}/orvids-media-player.in
    ${CMAKE_BINARY_DIR}/desktop/orvids-media-player @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/desktop/orvids-media-player
    DESTINATION ${OMP_INSTALL_BINDIR})

# Example plugins and the header for plugin authors. The plugins' CMake
# lists add their example targets to the global property OMP_EXAMPLE_PLUGINS.
get_property(OMP_EXAMPLE_PLUGINS GLOBAL PROPERTY OMP_EXAMPLE_PLUGINS)
foreach(example IN LISTS OMP_EXAMPLE_PLUGINS)
    if(TARGET ${example})
        install(TARGETS ${example}
            LIBRARY DESTINATION ${OMP_INSTALL_PROGRAMDIR}/examples
            RUNTIME DESTINATION ${OMP_INSTALL_PROGRAMDIR}/examples)
    endif()
endforeach()
if(EXISTS ${PROJECT_SOURCE_DIR}/plugins/include/orvids/plugin.h)
    install(FILES ${PROJECT_SOURCE_DIR}/plugins/include/orvids/plugin.h
        DESTINATION ${OMP_INSTALL_INCLUDEDIR}/orvids)
endif()

# Desktop entry (with the file types the build wrote into it), AppStream
# metadata and icons. The entry names the launcher
# by its absolute path, known only at install time (--prefix may change it):
# a prefix off PATH, such as ~/.local, is still found by the desktop.
# Written straight into the install (and its manifest), so that installs
# from one build into several prefixes share no file.
install(CODE "
    set(OMP_DESKTOP_SOURCE \"${OMP_DESKTOP_ENTRY}\")
    set(OMP_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${OMP_INSTALL_BINDIR}/orvids-media-player\")
    set(entry \"\${CMAKE_INSTALL_PREFIX}/${OMP_INSTALL_DATADIR}/applications/${OMP_DESKTOP_ID}.desktop\")
    set(OMP_DESKTOP_OUTPUT \"\$ENV{DESTDIR}\${entry}\")
    message(STATUS \"Installing: \${OMP_DESKTOP_OUTPUT}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
")
install(FILES ${OMP_DESKTOP_DIR}/${OMP_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${OMP_INSTALL_DATADIR}/metainfo)
include(${OMP_DESKTOP_DIR}/icons.cmake)
foreach(size IN LISTS OMP_ICON_SIZES)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/program${size}.png
        DESTINATION ${OMP_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${OMP_DESKTOP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${OMP_ICON_SCALABLE}
    DESTINATION ${OMP_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${OMP_DESKTOP_ID}.svg)

# The manual (compressed, as man finds it and packages want it), shell
# completion, the licence and the release notes.
find_program(OMP_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/desktop/orvids-media-player.1.gz
    COMMAND ${OMP_GZIP} -9n -c ${OMP_DESKTOP_DIR}/orvids-media-player.1
        > ${CMAKE_BINARY_DIR}/desktop/orvids-media-player.1.gz
    DEPENDS ${OMP_DESKTOP_DIR}/orvids-media-player.1 VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/desktop/changelog.gz
    COMMAND ${OMP_GZIP} -9n -c ${OMP_DESKTOP_DIR}/changelog > ${CMAKE_BINARY_DIR}/desktop/changelog.gz
    DEPENDS ${OMP_DESKTOP_DIR}/changelog VERBATIM)
add_custom_target(omp_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/desktop/orvids-media-player.1.gz
    ${CMAKE_BINARY_DIR}/desktop/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/desktop/orvids-media-player.1.gz
    DESTINATION ${OMP_INSTALL_DATADIR}/man/man1)
install(FILES ${OMP_BASH_COMPLETION}
    DESTINATION ${OMP_INSTALL_DATADIR}/bash-completion/completions RENAME orvids-media-player)
install(FILES ${OMP_ZSH_COMPLETION}
    DESTINATION ${OMP_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${OMP_DESKTOP_DIR}/copyright ${CMAKE_BINARY_DIR}/desktop/changelog.gz
    DESTINATION ${OMP_INSTALL_DATADIR}/doc/orvids-media-player)

# Straight onto a live system (no DESTDIR): bring the desktop's caches up to
# date so the menu entry, its file types and the icon show at once. The
# desktop database is made where the desktop reads entries ($XDG_DATA_HOME,
# ~/.local/share, $XDG_DATA_DIRS): without it GIO offers no application
# there for a file type. Elsewhere only caches already there are renewed
# (a new one would outlive an uninstall), and a database left empty by an
# uninstall goes. Packages leave this to their triggers.
set(OMP_REFRESH_CACHES [[
    set(apps "${prefix}/share/applications")
    set(icons "${prefix}/share/icons/hicolor")
    set(read FALSE)
    set(dirs "$ENV{XDG_DATA_HOME}")
    if(dirs STREQUAL "")
        set(dirs "$ENV{HOME}/.local/share")
    endif()
    set(system "$ENV{XDG_DATA_DIRS}")
    if(system STREQUAL "")
        set(system "/usr/local/share:/usr/share")
    endif()
    string(REPLACE ":" ";" system "${system}")
    get_filename_component(share "${prefix}/share" REALPATH)
    foreach(d IN LISTS dirs system)
        if(NOT d STREQUAL "")
            get_filename_component(d "${d}" REALPATH)
            if(d STREQUAL share)
                set(read TRUE)
            endif()
        endif()
    endforeach()
    find_program(update_desktop update-desktop-database)
    find_program(update_icons gtk-update-icon-cache)
    if(update_desktop AND IS_DIRECTORY "${apps}" AND (read OR EXISTS "${apps}/mimeinfo.cache"))
        execute_process(COMMAND ${update_desktop} -q "${apps}" ERROR_QUIET)
        if(EXISTS "${apps}/mimeinfo.cache")
            file(READ "${apps}/mimeinfo.cache" cache)
            string(STRIP "${cache}" cache)
            if(cache STREQUAL "[MIME Cache]")
                file(REMOVE "${apps}/mimeinfo.cache")
            endif()
        endif()
    endif()
    if(update_icons AND EXISTS "${icons}/icon-theme.cache")
        execute_process(COMMAND ${update_icons} -q -t "${icons}" ERROR_QUIET)
    endif()
]])
install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
        set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
        ${OMP_REFRESH_CACHES}
    endif()
")

# Uninstall: the files of the manifest, then the player's own folders once
# they are empty. The prefix as installed is read back from the launcher's
# entry, so --prefix given at install time is honoured; DESTDIR is given
# again to uninstall (`make uninstall DESTDIR=...`).
file(WRITE ${CMAKE_BINARY_DIR}/omp_uninstall.cmake "
set(manifest \"${CMAKE_BINARY_DIR}/install_manifest.txt\")
if(NOT EXISTS \"\${manifest}\")
    message(STATUS \"Nothing to uninstall: no \${manifest}\")
    return()
endif()
file(STRINGS \"\${manifest}\" installed)
# The manifest lists paths without DESTDIR: a staged install is removed
# with the same DESTDIR.
set(files \"\")
foreach(f IN LISTS installed)
    list(APPEND files \"\$ENV{DESTDIR}\${f}\")
endforeach()
set(root \"\")
foreach(f IN LISTS files)
    if(f MATCHES \"^(.*)/${OMP_INSTALL_BINDIR}/orvids-media-player$\")
        set(root \"\${CMAKE_MATCH_1}\")
    endif()
    if(EXISTS \"\${f}\" OR IS_SYMLINK \"\${f}\")
        message(STATUS \"Removing \${f}\")
        file(REMOVE \"\${f}\")
    endif()
endforeach()
if(root)
    foreach(d
            \"${OMP_INSTALL_PROGRAMDIR}/skins\" \"${OMP_INSTALL_PROGRAMDIR}/examples\"
            \"${OMP_INSTALL_PROGRAMDIR}\"
            \"${OMP_INSTALL_DATADIR}/doc/orvids-media-player\"
            \"${OMP_INSTALL_INCLUDEDIR}/orvids\")
        if(IS_DIRECTORY \"\${root}/\${d}\")
            file(GLOB left \"\${root}/\${d}/*\")
            if(NOT left)
                file(REMOVE_RECURSE \"\${root}/\${d}\")
            endif()
        endif()
    endforeach()
endif()
file(REMOVE \"\${manifest}\")
if(root AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
    set(prefix \"\${root}\")
    ${OMP_REFRESH_CACHES}
endif()
")
