# The hand-over socket's request reader: a libFuzzer target with
# -DOMP_FUZZ=ON (clang), else the same checks over the corpus as a test.
set(OMP_HANDOVER_CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/handover_corpus)
set(OMP_HANDOVER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_handover.cpp
    ${PROJECT_SOURCE_DIR}/app/handoverrequest.cpp)
if(OMP_FUZZ)
    add_executable(fuzz_handover ${OMP_HANDOVER_SOURCES})
    target_include_directories(fuzz_handover PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fuzz_handover PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
    target_link_options(fuzz_handover PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_handover PRIVATE Qt6::Core omp::warnings)
else()
    add_executable(fuzz_handover_smoke ${OMP_HANDOVER_SOURCES}
                                       ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp)
    target_include_directories(fuzz_handover_smoke PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(fuzz_handover_smoke PRIVATE Qt6::Core omp::warnings)
    file(GLOB OMP_HANDOVER_SEEDS CONFIGURE_DEPENDS ${OMP_HANDOVER_CORPUS}/*)
    add_test(NAME fuzz_handover_smoke COMMAND fuzz_handover_smoke ${OMP_HANDOVER_SEEDS})
endif()
