# The windowed end-to-end test under a headless weston, with each of its
# renderers: the CPU one (pixman) and the GL one (Mesa's llvmpipe here).
foreach(renderer pixman gl)
    set(name test_wayland_e2e_${renderer})
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home/${name})
    file(MAKE_DIRECTORY ${home}/.config ${home}/run)
    file(CHMOD ${home}/run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-under-wayland.sh --renderer ${renderer}
        bash ${CMAKE_CURRENT_LIST_DIR}/test_wayland_e2e.sh)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS "wayland;e2e" ENVIRONMENT
        "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_RUNTIME_DIR=${home}/run;ORVIDS_AUDIO_OUTPUT=null;OMP_SOURCE_DIR=${PROJECT_SOURCE_DIR};OMP_PROGRAM=$<TARGET_FILE:orvids-media-player>;OMP_BINARY_DIR=${CMAKE_BINARY_DIR};GSETTINGS_BACKEND=memory;NO_AT_BRIDGE=1;QT_ACCESSIBILITY=0")
endforeach()
# The dialogs' parent on Wayland, as the protocol log shows it sent.
omp_add_test(test_windows_wayland SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windows_wayland.cpp
    DISPLAY wayland)
