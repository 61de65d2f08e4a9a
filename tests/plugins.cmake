# Add-ons: presence detection and the launch row, the plugin loader, the
# companion viewer launch and the host exports, with real shared objects
# built here from tests/data/plugins; the symbol table of the built player;
# the player and its viewer end to end under X.
set(OMP_PROBE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/data/plugins)
set(OMP_PROBE_DIR ${CMAKE_CURRENT_BINARY_DIR}/plugin-probes)
set(OMP_DECOY_DIR ${CMAKE_CURRENT_BINARY_DIR}/plugin-decoys)

# omp_probe(target output-name source [definitions...])
function(omp_probe target output source)
    add_library(${target} MODULE ${OMP_PROBE_SOURCES}/${source})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugins/include)
    target_compile_definitions(${target} PRIVATE ${ARGN})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${output} SUFFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${OMP_PROBE_DIR}
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endfunction()
omp_probe(probe_good good.so probe.c PROBE_TAG="good")
omp_probe(probe_noentry noentry.so probe.c PROBE_TAG="noentry" PROBE_NO_ENTRY)
omp_probe(probe_wrongcase wrongcase.so probe.c PROBE_TAG="wrongcase" PROBE_WRONG_CASE)
omp_probe(probe_unresolved unresolved.so probe.c PROBE_TAG="unresolved" PROBE_UNRESOLVED)
omp_probe(probe_throws throws.so throws.cpp)
omp_probe(probe_webprobe webprobe.so webprobe.c)
# The decoy sits on LD_LIBRARY_PATH as "lenzor.dll": never to be loaded.
omp_probe(probe_decoy lenzor.dll probe.c PROBE_TAG="decoy")
set_target_properties(probe_decoy PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${OMP_DECOY_DIR})

omp_add_test(test_plugins SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_plugins.cpp
    LIBS omp::plugin_exports ${CMAKE_DL_LIBS}
    ENV "OMP_PLUGIN_PROBES=${OMP_PROBE_DIR}" "OMP_PLUGIN_DECOYS=${OMP_DECOY_DIR}"
        "LD_LIBRARY_PATH=${OMP_DECOY_DIR}" "OMP_EXAMPLES=${CMAKE_BINARY_DIR}/examples")
add_dependencies(test_plugins probe_good probe_noentry probe_wrongcase probe_unresolved
    probe_throws probe_webprobe probe_decoy lenzor webplug)

omp_add_test(test_pictor SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pictor.cpp LIBS omp::pictor_core)

omp_add_script_test(e2e_plugins ${CMAKE_CURRENT_LIST_DIR}/e2e_plugins.sh x11)
