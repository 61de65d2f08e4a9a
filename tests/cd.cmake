# Audio CD mode: the CD audio device on generated disc images, the mode's
# handlers and control states, the disc events and the autorun switch.
pkg_check_modules(OMP_TEST_CDIO REQUIRED IMPORTED_TARGET libcdio)
omp_add_test(test_cd_device SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_device.cpp SUPPORT core
    LIBS omp::cd PkgConfig::OMP_TEST_CDIO)
omp_add_test(test_cd_mode SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_mode.cpp LIBS omp::cd)
omp_add_test(test_cd_player SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_player.cpp LIBS omp::cd)
pkg_check_modules(OMP_TEST_GIO REQUIRED IMPORTED_TARGET gio-2.0)
omp_add_test(test_cd_autorun SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_autorun.cpp SUPPORT core
    LIBS omp::cd PkgConfig::OMP_TEST_GIO ENV "GSETTINGS_BACKEND=keyfile")
omp_add_test(test_cd_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_e2e.cpp LIBS omp::cd
    DISPLAY x11)
omp_add_script_test(e2e_cd ${CMAKE_CURRENT_LIST_DIR}/e2e_cd.sh x11)
# The windows paint and answer while the disc loads and seeks (reads held).
omp_add_test(test_cd_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_open.cpp LIBS omp::cd
    DISPLAY x11)
# The disc against a private PulseAudio stopped, killed and started again.
omp_add_test(test_cd_pulse SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_pulse.cpp LIBS omp::cd)

# A disc image's sheet read in this process, before libcdio sees the image.
omp_add_test(test_cd_sheet SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cd_sheet.cpp SUPPORT core
    LIBS omp::cd)

# The disc image sheet readers' fuzz targets (CUE sheet, cdrdao TOC file),
# in process: -DOMP_FUZZ=ON with clang builds the libFuzzer binaries;
# otherwise the checks run once over each corpus.
set(OMP_CD_FUZZ_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_cdimage.cpp
    ${PROJECT_SOURCE_DIR}/cd/discsheet.cpp)
foreach(kind cue toc)
    if(OMP_FUZZ)
        set(target fuzz_${kind})
        add_executable(${target} ${OMP_CD_FUZZ_SOURCES})
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    else()
        set(target fuzz_${kind}_smoke)
        add_executable(${target} ${OMP_CD_FUZZ_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp)
        file(GLOB OMP_CD_SEEDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/${kind}_corpus/*)
        add_test(NAME ${target} COMMAND ${target} ${OMP_CD_SEEDS})
    endif()
    target_compile_definitions(${target} PRIVATE OMP_FUZZ_CD_SUFFIX="${kind}")
    target_link_libraries(${target} PRIVATE omp::source_root Qt6::Core omp::warnings)
endforeach()
