# The silence at the cut between two files of a folder (bench-gapless.sh).
add_executable(bench_gapless ${CMAKE_CURRENT_LIST_DIR}/gapless.cpp)
target_link_libraries(bench_gapless PRIVATE omp::devices omp::player_core omp::warnings)
