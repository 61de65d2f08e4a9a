# The application shell, the main window, the toolkit, the tiled picture.
omp_add_test(test_platform SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_platform.cpp)
# Its case of the open's wait, alone under ThreadSanitizer (the others run
# Qt's own threads: the open dialog's file system model).
omp_add_thread_cases(test_platform_waits test_platform awayFromWindowsReturnsRaisesOrGivesUp)
omp_add_test(test_localsocket SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_localsocket.cpp SUPPORT core
    LIBS omp::system)
# The parts reach each other only downwards (see check_layers.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layers COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_layers.py
    ${PROJECT_SOURCE_DIR})
omp_add_test(test_formats SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_formats.cpp SUPPORT core
    LIBS omp::browser_core)
add_test(NAME test_formats_row COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_formats_row.sh)
set_tests_properties(test_formats_row PROPERTIES LABELS desktop ENVIRONMENT
    "OMP_SOURCE_DIR=${PROJECT_SOURCE_DIR};OMP_BINARY_DIR=${CMAKE_BINARY_DIR}")
omp_add_test(test_mainform SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainform.cpp)
omp_add_test(test_proimage SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_proimage.cpp)
omp_add_script_test(e2e_shell ${CMAKE_CURRENT_LIST_DIR}/e2e_shell.sh x11)
omp_add_test(test_minimize SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_minimize.cpp DISPLAY x11)
# Threads joined or left to end by themselves, and the program's end.
omp_add_test(test_threads SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_threads.cpp SUPPORT core
    LIBS omp::system LABELS threads)
# Lock files: one holder at a time, kept or removed.
omp_add_test(test_filelock SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_filelock.cpp SUPPORT core
    LIBS omp::system)
# The layer check itself, on copies of the tree with a fault written in.
add_test(NAME layers_check COMMAND Python3::Interpreter
    ${CMAKE_CURRENT_LIST_DIR}/test_check_layers.py ${PROJECT_SOURCE_DIR})
# Each library's PUBLIC links are what its public headers include
# (cmake/LinkMap.cmake writes the links).
add_test(NAME links COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_links.py
    ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/omp_links.txt)
# What a start loads: nothing that the run does not use.
omp_add_script_test(test_start_maps_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_start_maps_e2e.sh x11)
# No player operation starts inside an open's painting wait (debug builds).
omp_add_test(test_waits_checked SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_waits_checked.cpp)
# The loader's pages handed back at the start of main().
omp_add_test(test_loaderpages SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_loaderpages.cpp SUPPORT core
    LIBS omp::system ${CMAKE_DL_LIBS})
