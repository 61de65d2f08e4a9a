# The file browser: listing and showing a folder of many files.
add_executable(bench_browser ${CMAKE_CURRENT_LIST_DIR}/bench_browser.cpp)
target_link_libraries(bench_browser PRIVATE omp::app omp::warnings)
