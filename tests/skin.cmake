# The skinned look: region builder, BMP reader, shaped windows, caption drag.
omp_add_test(test_region SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_region.cpp)
omp_add_test(test_bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bmp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_bmp_writer.h)
omp_add_test(test_shape SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shape.cpp)
