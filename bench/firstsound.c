/* Reports the milliseconds from a program's launch to its first sound: the
 * first sample at or above a level in the raw signed 16-bit stream on
 * stdin (parec on a sink's monitor), then ends the program.
 * Usage: parec ... | firstsound program [args...]
 * Before the launch it waits until the stream runs and drops what is
 * buffered, and refuses to start if the sink is not silent. */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* About -54 dBFS: above dither and rounding, far below a played tone. */
enum { kLevel = 64, kTimeoutMs = 30000 };

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

/* Reads what stdin has within wait_ms; returns the bytes read, 0 on a
 * timeout (the odd byte kept from the last read stays), -1 at its end. */
static ssize_t read_some(unsigned char* buf, size_t size, size_t* carry, int wait_ms) {
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) {
        return 0;
    }
    ssize_t n = read(0, buf + *carry, size - *carry);
    if (n <= 0) {
        return -1;
    }
    return n + (ssize_t)*carry;
}

static int loud(const unsigned char* buf, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        int16_t s = (int16_t)(buf[i] | (buf[i + 1] << 8));
        if (s >= kLevel || s <= -kLevel) {
            return 1;
        }
    }
    return 0;
}

/* Moves the odd byte of a read of n bytes to the front for the next. */
static void keep(unsigned char* buf, ssize_t n, size_t* carry) {
    const size_t even = (size_t)n & ~(size_t)1;
    *carry = (size_t)n - even;
    if (*carry) {
        buf[0] = buf[even];
    }
}

/* Ends the program: SIGTERM, then SIGKILL if it has not gone in 5 s. */
static void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: parec ... | firstsound program [args...]\n");
        return 2;
    }
    unsigned char buf[8192];
    size_t carry = 0;
    /* The stream runs: a quarter of a second of it has come. */
    double start = now_ms();
    size_t got = 0;
    while (got < 44100) {
        ssize_t n = read_some(buf, sizeof buf, &carry, 1000);
        if (n < 0 || now_ms() - start > 10000) {
            fprintf(stderr, "firstsound: the monitor stream did not run\n");
            return 1;
        }
        if (n == 0) {
            continue;
        }
        size_t even = (size_t)n & ~(size_t)1;
        if (loud(buf, even)) {
            fprintf(stderr, "firstsound: the sink is not silent before the launch\n");
            return 1;
        }
        keep(buf, n, &carry);
        got += (size_t)n;
    }
    /* Drop what is buffered. */
    for (;;) {
        ssize_t n = read_some(buf, sizeof buf, &carry, 0);
        if (n <= 0) {
            break;
        }
        keep(buf, n, &carry);
    }
    const double launch = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double heard = -1;
    while (heard < 0 && now_ms() - launch < kTimeoutMs) {
        ssize_t n = read_some(buf, sizeof buf, &carry, 100);
        if (n < 0) {
            break;
        }
        if (n == 0) {
            continue;
        }
        size_t even = (size_t)n & ~(size_t)1;
        if (loud(buf, even)) {
            heard = now_ms() - launch;
        }
        keep(buf, n, &carry);
    }
    stop(pid);
    if (heard < 0) {
        fprintf(stderr, "firstsound: no sound within %d ms from %s\n", kTimeoutMs, argv[1]);
        return 1;
    }
    printf("%.1f\n", heard);
    return 0;
}
