# Desktop integration: the desktop entry and AppStream metadata validate,
# the command line, one player per user, the transport keys, MPRIS on a
# private bus, and the installed program.
add_test(NAME desktop_entry_valid
    COMMAND desktop-file-validate ${PROJECT_SOURCE_DIR}/desktop/orvids-media-player.desktop)
add_test(NAME metainfo_valid
    COMMAND appstreamcli validate --no-net --pedantic
        ${PROJECT_SOURCE_DIR}/desktop/io.github.orvids_media_player.metainfo.xml)
add_test(NAME built_desktop_entry_valid COMMAND desktop-file-validate ${OMP_DESKTOP_ENTRY})
set_tests_properties(desktop_entry_valid built_desktop_entry_valid metainfo_valid
    PROPERTIES LABELS desktop)

# It speaks the hand-over's protocol through Qt's own local socket.
find_package(Qt6 6.4 REQUIRED COMPONENTS Network)
omp_add_test(test_desktop SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_desktop.cpp LIBS Qt6::Network
    LABELS desktop)
omp_add_test(test_mpris SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mpris.cpp LIBS Qt6::DBus
    LABELS desktop)
omp_add_script_test(test_install ${CMAKE_CURRENT_LIST_DIR}/test_install.sh)
omp_add_script_test(e2e_desktop ${CMAKE_CURRENT_LIST_DIR}/e2e_desktop.sh x11)
# Both install from the build, whose install manifest each rewrites.
set_tests_properties(test_install e2e_desktop PROPERTIES RESOURCE_LOCK omp_install_manifest)
# Next, Previous, the media keys and the arrow keys as the desktop sends them.
omp_add_script_test(test_steps_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_steps_e2e.sh x11)
# The Debian package's description, made from the media formats table.
add_test(NAME test_package COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_package.sh)
set_tests_properties(test_package PROPERTIES LABELS desktop RESOURCE_LOCK omp_install_manifest
    ENVIRONMENT "OMP_BINARY_DIR=${CMAKE_BINARY_DIR};OMP_FORMATFILES=$<TARGET_FILE:omp-desktop-formatfiles>")
