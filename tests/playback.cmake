# Playback: the media player's rules over fake devices (Qt Core only), the
# file-mode transport over fake devices, the real media devices on generated
# files, and the video panel in a real window.
omp_add_test(test_mediaplayer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mediaplayer.cpp
    SUPPORT core LIBS omp::player_core)
omp_add_test(test_transport SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_transport.cpp)
omp_add_test(test_devices SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devices.cpp
    LIBS omp::smf)
omp_add_unprivileged_test(test_devices_unprivileged test_devices unreadable)
omp_add_test(test_soundfont SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_soundfont.cpp SUPPORT core
    LIBS omp::smf omp::songsoundfont omp::soundfontsubset omp_libfluidsynth)
# TagLib itself writes the WMA picture attributes the reader is shown.
pkg_check_modules(OMP_TEST_TAGLIB REQUIRED IMPORTED_TARGET taglib)
omp_add_test(test_tagreader SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tagreader.cpp
    LIBS omp::tagreader PkgConfig::OMP_TEST_TAGLIB)

# The tag reader's fuzz target: with -DOMP_FUZZ=ON (clang) the libFuzzer
# binary, the reader built into it for coverage; otherwise its checks run
# once over the corpus as a test.
set(OMP_TAGS_CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/tags_corpus)
set(OMP_PICTURE_SOURCES ${PROJECT_SOURCE_DIR}/media/tags/asfpictures.cpp
    ${PROJECT_SOURCE_DIR}/media/tags/matroskapictures.cpp
    ${PROJECT_SOURCE_DIR}/media/tags/picturesignature.cpp)
if(OMP_FUZZ)
    pkg_check_modules(OMP_FUZZ_TAGLIB REQUIRED IMPORTED_TARGET taglib)
    add_executable(fuzz_tags ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_tags.cpp
                             ${PROJECT_SOURCE_DIR}/media/tags/tagreader.cpp ${OMP_PICTURE_SOURCES})
    target_compile_options(fuzz_tags PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
    target_link_options(fuzz_tags PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_tags PRIVATE omp::media_interface PkgConfig::OMP_FUZZ_TAGLIB
        omp::warnings)
else()
    add_executable(fuzz_tags_smoke ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_tags.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp)
    target_link_libraries(fuzz_tags_smoke PRIVATE omp::tagreader omp::warnings)
    file(GLOB OMP_TAGS_SEEDS CONFIGURE_DEPENDS ${OMP_TAGS_CORPUS}/*)
    add_test(NAME fuzz_tags_smoke COMMAND fuzz_tags_smoke ${OMP_TAGS_SEEDS})
endif()

# The ASF and Matroska picture readers' fuzz target, in memory, as the tag
# reader's.
set(OMP_PICTURES_CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/pictures_corpus)
if(OMP_FUZZ)
    add_executable(fuzz_pictures ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_pictures.cpp
                                 ${OMP_PICTURE_SOURCES})
    target_compile_options(fuzz_pictures PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
    target_link_options(fuzz_pictures PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_pictures PRIVATE omp::media_interface omp::warnings)
else()
    add_executable(fuzz_pictures_smoke ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_pictures.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp)
    target_link_libraries(fuzz_pictures_smoke PRIVATE omp::tagreader omp::warnings)
    file(GLOB OMP_PICTURES_SEEDS CONFIGURE_DEPENDS ${OMP_PICTURES_CORPUS}/*)
    add_test(NAME fuzz_pictures_smoke COMMAND fuzz_pictures_smoke ${OMP_PICTURES_SEEDS})
endif()

# The MIDI file reader's fuzz target, as the settings parser's: -DOMP_FUZZ=ON
# with clang builds the libFuzzer binary; otherwise the checks run once over
# the corpus as a test.
set(OMP_SMF_CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/smf_corpus)
if(OMP_FUZZ)
    add_executable(fuzz_smf ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_smf.cpp
                            ${PROJECT_SOURCE_DIR}/media/midi/smf.cpp)
    target_include_directories(fuzz_smf PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fuzz_smf PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
    target_link_options(fuzz_smf PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_smf PRIVATE omp::warnings)
else()
    add_executable(fuzz_smf_smoke ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_smf.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp)
    target_link_libraries(fuzz_smf_smoke PRIVATE omp::smf omp::warnings)
    file(GLOB OMP_SMF_SEEDS CONFIGURE_DEPENDS ${OMP_SMF_CORPUS}/*)
    add_test(NAME fuzz_smf_smoke COMMAND fuzz_smf_smoke ${OMP_SMF_SEEDS})
endif()
# The sound font cut's fuzz target, as the MIDI reader's.
set(OMP_SF2_CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/sf2_corpus)
if(OMP_FUZZ)
    add_executable(fuzz_sf2 ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_sf2.cpp
                            ${PROJECT_SOURCE_DIR}/media/midi/soundfontsubset.cpp)
    target_include_directories(fuzz_sf2 PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fuzz_sf2 PRIVATE -fsanitize=fuzzer,address,undefined -g -O1)
    target_link_options(fuzz_sf2 PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_sf2 PRIVATE omp::warnings)
else()
    add_executable(fuzz_sf2_smoke ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_sf2.cpp
        ${CMAKE_CURRENT_LIST_DIR}/fuzz/run_corpus.cpp)
    target_link_libraries(fuzz_sf2_smoke PRIVATE omp::soundfontsubset omp::warnings)
    file(GLOB OMP_SF2_SEEDS CONFIGURE_DEPENDS ${OMP_SF2_CORPUS}/*)
    add_test(NAME fuzz_sf2_smoke COMMAND fuzz_sf2_smoke ${OMP_SF2_SEEDS})
endif()
omp_add_test(test_devices_video SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devices_video.cpp
    DISPLAY x11 LIBS omp::devices Qt6::OpenGLWidgets)
omp_add_test(test_devices_libs SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devices_libs.cpp
    LIBS omp_libfluidsynth)
omp_add_test(test_devices_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devices_open.cpp DISPLAY x11
    SUPPORT core LIBS omp::devices omp::player_core Qt6::Widgets LABELS threads)
# The file given at launch, opened ahead of its first open.
omp_add_test(test_devices_prepare SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devices_prepare.cpp
    SUPPORT core LIBS omp::devices LABELS threads)
omp_add_test(test_seekbar_x11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_seekbar_x11.cpp
    DISPLAY x11)
# The mpv device against a private PulseAudio server stopped and restarted.
omp_add_test(test_devices_pulse SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_devices_pulse.cpp
    SUPPORT core LIBS omp::devices Qt6::Widgets LABELS threads)
# The dialogs, the keys and the video window under a window manager.
omp_add_test(test_windows_x11 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windows_x11.cpp DISPLAY x11)
# The sound engine and MIDI against a private PulseAudio.
omp_add_test(test_sound_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sound_server.cpp
    SUPPORT core LIBS omp::devices omp::player_core)
# Under ThreadSanitizer: the server stalled, restarted and absent, a seek
# while playing, and the MIDI synthesizer as a source; the other files play
# through the same stream and output.
omp_add_thread_cases(test_sound_server_threads test_sound_server stalledServer serverRestarted
    noServer "heardAsTheFileHolds:moved back while playing" "playsIntoServer:MIDI")
# The sound stream alone over a fake source and a fake output (the engine and Qt Core only).
omp_add_test(test_sound_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sound_stream.cpp
    SUPPORT core LIBS omp::sound LABELS threads)
# The sound engine's decoders on made and damaged files.
omp_add_test(test_decoders SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_decoders.cpp SUPPORT core
    LIBS omp::sound)
