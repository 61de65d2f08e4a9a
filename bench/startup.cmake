# Start-up: time until the splash is on screen, against a bare Qt window.
add_executable(bench_bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bench_bare_window PRIVATE Qt6::Widgets)
find_package(X11)
if(X11_FOUND)
    add_executable(bench_mapwait ${CMAKE_CURRENT_LIST_DIR}/mapwait.c)
    target_link_libraries(bench_mapwait PRIVATE X11::X11)
endif()
