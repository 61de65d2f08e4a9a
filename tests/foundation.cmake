# The application shell, the main window, the platform layer, the tiled picture.
omp_add_test(test_platform SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_platform.cpp)
omp_add_test(test_formats SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_formats.cpp)
omp_add_test(test_mainform SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainform.cpp)
omp_add_test(test_proimage SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_proimage.cpp)
omp_add_script_test(e2e_shell ${CMAKE_CURRENT_LIST_DIR}/e2e_shell.sh x11)
omp_add_test(test_minimize SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_minimize.cpp DISPLAY x11)
