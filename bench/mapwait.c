/* Starts a program and reports the milliseconds until a top-level window
 * with the given name is mapped on the X server, then ends the program.
 * Usage: mapwait NAME program [args...]
 * A NAME that starts with '*' matches the names that end with the rest (a
 * player's title that names the song it holds).
 * Without a window manager the window's MapNotify reaches the root; with one
 * the window is reparented into a frame first, so its own map is watched. */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int has_name(Display* d, Window w, const char* name) {
    char* got = NULL;
    int match = 0;
    if (XFetchName(d, w, &got) && got) {
        if (name[0] == '*') {
            const size_t n = strlen(got), m = strlen(name + 1);
            match = n >= m && strcmp(got + n - m, name + 1) == 0;
        } else {
            match = strcmp(got, name) == 0;
        }
        XFree(got);
    }
    return match;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: mapwait NAME program [args...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "mapwait: no display\n");
        return 2;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = -1;
    while (mapped < 0 && now_ms() - start < 30000) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == MapNotify && has_name(d, ev.xmap.window, argv[1])) {
                mapped = now_ms() - start;
                break;
            }
            if (ev.type == ReparentNotify && ev.xreparent.event == DefaultRootWindow(d) &&
                has_name(d, ev.xreparent.window, argv[1])) {
                XSelectInput(d, ev.xreparent.window, StructureNotifyMask);
                XWindowAttributes a;
                if (XGetWindowAttributes(d, ev.xreparent.window, &a) && a.map_state == IsViewable) {
                    mapped = now_ms() - start;
                    break;
                }
            }
        }
        if (mapped < 0) {
            usleep(500);
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (mapped < 0) {
        fprintf(stderr, "mapwait: no window named %s\n", argv[1]);
        return 1;
    }
    printf("%.1f\n", mapped);
    return 0;
}
