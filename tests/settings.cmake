# Settings: the store and its file format, the options dialog, shutdown.
omp_add_test(test_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp SUPPORT core
    LIBS omp::registry)
# The writer that test_registry kills and races.
add_executable(test_registry_writer ${CMAKE_CURRENT_LIST_DIR}/test_registry_writer.cpp)
target_link_libraries(test_registry_writer PRIVATE omp::registry omp::warnings)
add_dependencies(test_registry test_registry_writer)
set_property(TEST test_registry APPEND PROPERTY ENVIRONMENT
    "OMP_REGISTRY_WRITER=$<TARGET_FILE:test_registry_writer>")

omp_add_test(test_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_options.cpp)
omp_add_test(test_settings_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_settings_e2e.cpp)

# The file parser's fuzz target. -DOMP_FUZZ=ON with clang builds the libFuzzer
# binary (build it alone: --target fuzz_regfile; run it with the corpus
# folder); otherwise the same checks run once over the corpus as a test.
option(OMP_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(OMP_REGFILE_CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/regfile_corpus)
if(OMP_FUZZ)
    add_executable(fuzz_regfile ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_regfile.cpp
                                ${PROJECT_SOURCE_DIR}/settings/regfile.cpp)
    target_include_directories(fuzz_regfile PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fuzz_regfile PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
    target_link_options(fuzz_regfile PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_regfile PRIVATE Qt6::Core omp::warnings)
else()
    add_executable(fuzz_regfile_smoke ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_regfile.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp
                                      ${PROJECT_SOURCE_DIR}/settings/regfile.cpp)
    target_include_directories(fuzz_regfile_smoke PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(fuzz_regfile_smoke PRIVATE Qt6::Core omp::warnings)
    file(GLOB OMP_REGFILE_SEEDS CONFIGURE_DEPENDS ${OMP_REGFILE_CORPUS}/*)
    add_test(NAME fuzz_regfile_smoke COMMAND fuzz_regfile_smoke ${OMP_REGFILE_SEEDS})
endif()
# The built player over a real settings file under Xvfb.
omp_add_script_test(test_settings_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_settings_e2e.sh x11)
omp_add_script_test(test_missing_value_e2e_x11 ${CMAKE_CURRENT_LIST_DIR}/test_missing_value_e2e.sh x11)
