# The file browser: the lists and the path combo box without widgets, the
# file list window over fake devices, and the real window under X.
omp_add_test(test_filelist SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_filelist.cpp SUPPORT core
    LIBS omp::browser_core)
omp_add_unprivileged_test(test_filelist_unprivileged test_filelist setFolderWithoutPermission)
omp_add_test(test_pathcombo SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pathcombo.cpp)
omp_add_test(test_browser SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_browser.cpp)
omp_add_test(test_browser_x11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_browser_x11.cpp DISPLAY x11)
