# What the program sends to the window manager and the launcher, read on the
# root window: under a window manager, without one, and off X11 (offscreen,
# with an X server beside it that must hear nothing).
find_package(PkgConfig REQUIRED)
pkg_check_modules(OMP_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
omp_add_test(test_x11_messages SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_x11_messages.cpp
    SUPPORT core DISPLAY x11 LIBS omp::x11 Qt6::Gui PkgConfig::OMP_TEST_XCB)
get_test_property(test_x11_messages ENVIRONMENT OMP_X11_MESSAGES_ENV)
add_test(NAME test_x11_messages_nowm
    COMMAND ${OMP_TEST_RUNNER} --no-wm $<TARGET_FILE:test_x11_messages>)
add_test(NAME test_x11_messages_offscreen
    COMMAND ${OMP_TEST_RUNNER} $<TARGET_FILE:test_x11_messages> -platform offscreen)
set_tests_properties(test_x11_messages_nowm test_x11_messages_offscreen PROPERTIES
    ENVIRONMENT "${OMP_X11_MESSAGES_ENV}" TIMEOUT 300 LABELS x11)
