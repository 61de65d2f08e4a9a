# Files on a file system whose calls stall (a FUSE fixture): the windows
# paint and the bus answers while the player waits on it.
omp_add_script_test(test_stall_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_stall_e2e.sh x11)
# A file given at launch on such a file system: its open, started while the
# windows are made, gets stuck; the windows, the bus and the exit do not.
omp_add_script_test(test_launch_stall_e2e ${CMAKE_CURRENT_LIST_DIR}/test_launch_stall_e2e.sh x11)
# Bus calls, a hand-over and keys during a held open wait for its end (a
# debug build aborts if one starts inside its painting wait).
omp_add_script_test(test_held_open_e2e ${CMAKE_CURRENT_LIST_DIR}/test_held_open_e2e.sh x11)
