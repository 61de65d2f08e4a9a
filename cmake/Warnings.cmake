# Strict warnings for the project's own targets: omp_warnings(target)
option(OMP_WERROR "Treat warnings as errors" ON)
add_library(omp_warnings INTERFACE)
target_compile_options(omp_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough
    $<$<BOOL:${OMP_WERROR}>:-Werror>)
target_compile_definitions(omp_warnings INTERFACE
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH)
add_library(omp::warnings ALIAS omp_warnings)
