# Responsiveness: the player's answer time to a bus Get while it plays.
add_executable(bench_answer ${CMAKE_CURRENT_LIST_DIR}/answer.cpp)
target_link_libraries(bench_answer PRIVATE Qt6::DBus omp::warnings)
