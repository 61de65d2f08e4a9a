# Playback: the file-mode transport over fake devices, the real media
# devices on generated files, and the video panel in a real window.
omp_add_test(test_devices SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devices.cpp
    LIBS omp::smf)
