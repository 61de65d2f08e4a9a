# The desktop entry with its file types: the MimeType line is made at build
# time from the media formats table (platform/mediaformats.cpp), so the
# entry names what the player opens. OMP_DESKTOP_ENTRY_IN is the entry it
# starts from; OMP_DESKTOP_ENTRY is the one installed.
set(OMP_DESKTOP_ENTRY_IN ${CMAKE_CURRENT_LIST_DIR}/orvids-media-player.desktop)
set(OMP_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/desktop/orvids-media-player.desktop)

add_executable(omp-desktop-mimetypes ${CMAKE_CURRENT_LIST_DIR}/mimetypes.cpp)
target_link_libraries(omp-desktop-mimetypes PRIVATE omp::media_interface omp::warnings)
add_custom_command(OUTPUT ${OMP_DESKTOP_ENTRY}
    COMMAND omp-desktop-mimetypes ${OMP_DESKTOP_ENTRY_IN} ${OMP_DESKTOP_ENTRY}
    DEPENDS omp-desktop-mimetypes ${OMP_DESKTOP_ENTRY_IN}
    COMMENT "Writing the desktop entry's file types from the media formats table")
add_custom_target(omp_desktop_entry ALL DEPENDS ${OMP_DESKTOP_ENTRY})
