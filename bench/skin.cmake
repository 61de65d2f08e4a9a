# The region builder on a large noisy skin, against a plain pass and Qt's QRegion(QBitmap).
add_executable(bench_region ${CMAKE_CURRENT_LIST_DIR}/bench_region.cpp)
target_link_libraries(bench_region PRIVATE omp::skin omp::warnings)
