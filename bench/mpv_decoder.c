/* The reference for playback cost: libmpv alone playing a file with the
 * silent outputs (or the audio output BENCH_AO names), the player's own mpv
 * options, until it ends. */
#include <locale.h>
#include <mpv/client.h>
#include <stdio.h>
#include <stdlib.h>

/* Creates a libmpv core, hands it one file and sleeps in the event loop until playback is over, so
   the work is done by libmpv's own threads. */
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        return 1;
    }
    const char* options[][2] = {{"config", "no"},   {"idle", "yes"},        {"keep-open", "yes"},
                                {"hr-seek", "yes"}, {"ao", "null"},         {"vo", "null"},
                                {"terminal", "no"}, {"audio-display", "no"}};
    /* These go in before mpv_initialize, as "config" has no effect once the core is initialized. */
    for (size_t i = 0; i < sizeof options / sizeof options[0]; ++i) {
        mpv_set_option_string(mpv, options[i][0], options[i][1]);
    }
    if (getenv("BENCH_AO")) {
        mpv_set_option_string(mpv, "ao", getenv("BENCH_AO"));
    }
    if (mpv_initialize(mpv) < 0) {
        return 1;
    }
    const char* load[] = {"loadfile", argv[1], "replace", NULL};
    mpv_command(mpv, load);
    mpv_observe_property(mpv, 1, "eof-reached", MPV_FORMAT_FLAG);
    for (;;) {
        mpv_event* e = mpv_wait_event(mpv, -1);
        /* With keep-open the file stays loaded at its end, so a normal finish shows as eof-reached
           below; a file that fails to load arrives here as END_FILE. */
        if (e->event_id == MPV_EVENT_SHUTDOWN || e->event_id == MPV_EVENT_END_FILE) {
            break;
        }
        if (e->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            mpv_event_property* p = e->data;
            /* A property without a value comes with another format, so data is read only after
               this check. */
            if (p->format == MPV_FORMAT_FLAG && *(int*)p->data) {
                break;
            }
        }
    }
    mpv_terminate_destroy(mpv);
    return 0;
}
