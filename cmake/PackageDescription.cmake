# Read by cpack when it packs (CPACK_PROJECT_CONFIG_FILE): the package's
# description is the text the build wrote from the media formats table.
if(NOT EXISTS "${CPACK_OMP_DESCRIPTION_FILE}")
    message(FATAL_ERROR "No package description at ${CPACK_OMP_DESCRIPTION_FILE}: build first")
endif()
file(READ "${CPACK_OMP_DESCRIPTION_FILE}" CPACK_PACKAGE_DESCRIPTION)
