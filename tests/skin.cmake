# The skinned look: region builder, BMP reader, shaped windows, caption drag.
omp_add_test(test_region SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_region.cpp SUPPORT core
    LIBS omp::skin)
omp_add_test(test_bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_bmp_writer.h SUPPORT core LIBS omp::skin_core)
omp_add_test(test_shape SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shape.cpp)

# On a real X server, with and without a window manager, and at a device
# pixel ratio of 2.
find_package(X11 REQUIRED)
set(OMP_SKIN_X11_LIBS X11::X11 X11::Xext X11::Xtst)
omp_add_test(test_shape_x11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shape_x11.cpp
    DISPLAY x11 LIBS ${OMP_SKIN_X11_LIBS})
add_dependencies(test_shape_x11 omp_skins)
add_test(NAME test_shape_x11_nowm COMMAND ${OMP_TEST_RUNNER} --no-wm $<TARGET_FILE:test_shape_x11>)
add_test(NAME test_shape_x11_hidpi COMMAND ${OMP_TEST_RUNNER} $<TARGET_FILE:test_shape_x11>)
get_test_property(test_shape_x11 ENVIRONMENT OMP_SKIN_X11_ENV)
set_tests_properties(test_shape_x11_nowm PROPERTIES ENVIRONMENT "${OMP_SKIN_X11_ENV}"
    TIMEOUT 300 LABELS x11)
set_tests_properties(test_shape_x11_hidpi PROPERTIES
    ENVIRONMENT "${OMP_SKIN_X11_ENV};QT_SCALE_FACTOR=2" TIMEOUT 300 LABELS x11)

# The caption strip's drag by real mouse events, with and without a window manager.
omp_add_test(test_drag_x11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_drag_x11.cpp
    DISPLAY x11 LIBS ${OMP_SKIN_X11_LIBS})
add_dependencies(test_drag_x11 omp_skins)
add_test(NAME test_drag_x11_nowm COMMAND ${OMP_TEST_RUNNER} --no-wm $<TARGET_FILE:test_drag_x11>)
get_test_property(test_drag_x11 ENVIRONMENT OMP_DRAG_X11_ENV)
set_tests_properties(test_drag_x11_nowm PROPERTIES ENVIRONMENT "${OMP_DRAG_X11_ENV}"
    TIMEOUT 300 LABELS x11)

# The BMP reader's fuzz target. -DOMP_FUZZ=ON with clang builds the libFuzzer
# binary (--target fuzz_bmp; or tests/fuzz/build_fuzz_bmp.sh on its own);
# otherwise the same checks run once over the seed corpus as a test.
option(OMP_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(OMP_BMP_FUZZ_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_bmp.cpp
    ${PROJECT_SOURCE_DIR}/skin/bmpreader.cpp ${PROJECT_SOURCE_DIR}/skin/regionbuilder.cpp
    ${PROJECT_SOURCE_DIR}/system/errors.cpp ${PROJECT_SOURCE_DIR}/system/boundedread.cpp)
if(OMP_FUZZ)
    add_executable(fuzz_bmp ${OMP_BMP_FUZZ_SOURCES})
    target_include_directories(fuzz_bmp PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fuzz_bmp PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
    target_link_options(fuzz_bmp PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_bmp PRIVATE Qt6::Gui omp::warnings)
else()
    add_executable(fuzz_bmp_smoke ${OMP_BMP_FUZZ_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp)
    target_include_directories(fuzz_bmp_smoke PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(fuzz_bmp_smoke PRIVATE Qt6::Gui omp::warnings)
    file(GLOB OMP_BMP_SEEDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/bmp_corpus/*
        ${CMAKE_CURRENT_LIST_DIR}/data/skin/fuzz/*)
    add_test(NAME fuzz_bmp_smoke COMMAND fuzz_bmp_smoke ${OMP_BMP_SEEDS})
endif()

# The real program's windows as openbox sees them, read with xprop.
omp_add_script_test(test_shape_wm ${CMAKE_CURRENT_LIST_DIR}/test_shape_wm.sh x11)
