# Audio CD mode: the CD audio device on generated disc images, the mode's
# handlers and control states, the disc events and the autorun switch.
pkg_check_modules(OMP_TEST_CDIO REQUIRED IMPORTED_TARGET libcdio)
omp_add_test(test_cd_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_device.cpp
    LIBS omp::cd PkgConfig::OMP_TEST_CDIO)
omp_add_test(test_cd_mode SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_mode.cpp LIBS omp::cd)
omp_add_test(test_cd_player SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_player.cpp LIBS omp::cd)
pkg_check_modules(OMP_TEST_GIO REQUIRED IMPORTED_TARGET gio-2.0)
omp_add_test(test_cd_autorun SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_autorun.cpp
    LIBS omp::cd PkgConfig::OMP_TEST_GIO ENV "GSETTINGS_BACKEND=keyfile")
omp_add_test(test_cd_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_e2e.cpp LIBS omp::cd
    DISPLAY x11)
omp_add_script_test(e2e_cd ${CMAKE_CURRENT_LIST_DIR}/e2e_cd.sh x11)
