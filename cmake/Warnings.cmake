# Strict warnings for the project's own targets, which link omp::warnings.
# Warnings are errors where asked (CI: `make test WERROR=ON`); a build for
# use goes on past a new compiler's new warning.
option(OMP_WERROR "Treat warnings as errors" OFF)
add_library(omp_warnings INTERFACE)
target_compile_options(omp_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough
    $<$<BOOL:${OMP_WERROR}>:-Werror>)
# Text is converted where the code says how: no implicit const char* or
# QByteArray to QString (or back), nor QString to QUrl. A target whose
# OMP_TEXT_CASTS property is ON (older test suites, tests/CMakeLists.txt)
# still has the implicit const char* and QByteArray conversions.
set(OMP_NO_TEXT_CASTS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY)
target_compile_definitions(omp_warnings INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:OMP_TEXT_CASTS>>>:${OMP_NO_TEXT_CASTS}>
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH)
add_library(omp::warnings ALIAS omp_warnings)
