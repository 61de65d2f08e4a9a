# clang-format is part of the build: what `make format` formats stays so.
find_program(OMP_CLANG_FORMAT clang-format)
find_program(OMP_GIT git)
if(OMP_CLANG_FORMAT AND OMP_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    add_test(NAME format_clean COMMAND sh -c
        "git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 '${OMP_CLANG_FORMAT}' --dry-run -Werror"
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endif()
