# First sound: from a launch to the first loud samples on a sink's monitor.
add_executable(bench_firstsound ${CMAKE_CURRENT_LIST_DIR}/firstsound.c)
