# Playback: the player playing an MP3 silently, against libmpv alone and a
# bare Qt window (bench-playback.sh).
pkg_check_modules(OMP_BENCH_MPV IMPORTED_TARGET mpv)
if(OMP_BENCH_MPV_FOUND)
    add_executable(bench_mpv_decoder ${CMAKE_CURRENT_LIST_DIR}/mpv_decoder.c)
    target_link_libraries(bench_mpv_decoder PRIVATE PkgConfig::OMP_BENCH_MPV)
endif()
