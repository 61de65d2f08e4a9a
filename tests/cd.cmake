# Audio CD mode: the CD audio device on generated disc images, the mode's
# handlers and control states, the disc events and the autorun switch.
pkg_check_modules(OMP_TEST_CDIO REQUIRED IMPORTED_TARGET libcdio)
omp_add_test(test_cd_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_device.cpp
    LIBS omp::cd PkgConfig::OMP_TEST_CDIO)
omp_add_test(test_cd_mode SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_mode.cpp LIBS omp::cd)
omp_add_test(test_cd_player SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_player.cpp LIBS omp::cd)
