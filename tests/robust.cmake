# The program at its edges: ended by signals, a store it cannot write, files
# that change under it, the bus and the hand-over socket under callers that
# misbehave.
omp_add_script_test(test_ends_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_ends_e2e.sh x11)
omp_add_script_test(test_bus_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_bus_e2e.sh x11)
omp_add_script_test(test_loop_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_loop_e2e.sh x11)
omp_add_script_test(test_links_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_links_e2e.sh x11)
omp_add_script_test(test_gapless_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_gapless_e2e.sh x11)
omp_add_script_test(test_instance_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_instance_e2e.sh x11)
omp_add_script_test(test_paths_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_paths_e2e.sh x11)
omp_add_script_test(test_descriptors_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_descriptors_e2e.sh x11)
# A caller that floods the player's bus object while another calls it.
add_executable(busflood ${CMAKE_CURRENT_LIST_DIR}/tools/busflood.cpp)
target_link_libraries(busflood PRIVATE Qt6::DBus omp::warnings)
omp_add_script_test(test_bus_flood_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_bus_flood_e2e.sh x11)
