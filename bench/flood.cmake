# Bus calls in turns: another caller's answer time during a flood of calls.
add_executable(bench_flood ${PROJECT_SOURCE_DIR}/tests/tools/busflood.cpp)
target_link_libraries(bench_flood PRIVATE Qt6::DBus omp::warnings)
