/*
 * webplug: an update plugin for the player. Update reads the path of a file
 * to play from the first line of "webplug.txt" beside this library and asks
 * the player to play it (Trigger, which calls back GetName). A download
 * tool or a script that fetches a programme writes that file; pressing
 * Update in the player's options then plays what it fetched.
 *
 * Build: cc -shared -fPIC -I<prefix>/include -o webplug.dll webplug.c
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <orvids/plugin.h>
#include <stdio.h>
#include <string.h>

static char name[4096];

ORVIDS_PLUGIN_EXPORT const char* GetName(void) {
    return name;
}

/* Reads the first line of webplug.txt in this library's folder into name. */
static int read_name(void) {
    Dl_info info;
    char list[4096];
    const char* slash;
    FILE* file;
    size_t length;

    if (!dladdr(name, &info) || !info.dli_fname) {
        return 0;
    }
    slash = strrchr(info.dli_fname, '/');
    if (!slash || (size_t)(slash - info.dli_fname) + sizeof "/webplug.txt" > sizeof list) {
        return 0;
    }
    memcpy(list, info.dli_fname, (size_t)(slash - info.dli_fname));
    strcpy(list + (slash - info.dli_fname), "/webplug.txt");

    file = fopen(list, "r");
    if (!file) {
        return 0;
    }
    if (!fgets(name, sizeof name, file)) {
        name[0] = '\0';
    }
    fclose(file);
    length = strcspn(name, "\r\n");
    name[length] = '\0';
    return length > 0;
}

ORVIDS_PLUGIN_EXPORT void Update(void) {
    /* Written for version 10 of the player's interface. */
    if (strcmp(GetVersion(), "10") != 0) {
        return;
    }
    if (read_name()) {
        Trigger();
    }
}
