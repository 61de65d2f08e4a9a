# Playback: the player playing an MP3 silently, against libmpv alone and a
# bare Qt window (bench-playback.sh).
pkg_check_modules(OMP_BENCH_MPV IMPORTED_TARGET mpv)
if(OMP_BENCH_MPV_FOUND)
    add_executable(bench_mpv_decoder ${CMAKE_CURRENT_LIST_DIR}/mpv_decoder.c)
    target_link_libraries(bench_mpv_decoder PRIVATE PkgConfig::OMP_BENCH_MPV)
endif()
# What a player that played a video holds when it plays a sound file after.
add_executable(bench_after_video ${CMAKE_CURRENT_LIST_DIR}/after_video.cpp)
target_link_libraries(bench_after_video PRIVATE omp::devices omp::player_core Qt6::Widgets omp::warnings)
