#!/usr/bin/env python3
"""The program's parts reach each other only downwards.

check_layers.py SOURCE_DIR fails (exit 1) when
- the include graph of the program's units (a .h and its .cpp are one
  unit) has a circle through more than one folder;
- code outside the windows touches a window (mainform, filelist,
  Optionsdlg, dispfrm, Aboutfrm) rather than the player service, or
  code in browser/ or settings/ touches the main window: only the
  start-up (app/startup.cpp) makes and shows the windows;
- a file other than the start-up includes app/forms.h, which includes
  every window;
- a list of media formats (file patterns such as "*.mp3", media types such
  as "audio/mpeg") is written anywhere but in the formats table,
  media/mediaformats.cpp (the companion viewer and the
  example plugins, programs of their own, have their own picture types).
"""
import collections
import os
import re
import sys

FOLDERS = ["app", "browser", "cd", "devices", "media", "player", "plugins", "settings", "skin", "state", "system", "toolkit", "x11", "desktop"]
# The windows' own files, which may refer to each other.
WINDOW_FILES = re.compile(r"^(player/(mainwindow|videowindow)|browser/filelistwindow|settings/options|player/about)")
START_UP = "app/startup.cpp"
WINDOW_GLOBALS = re.compile(r"\b(mainform|filelist|Optionsdlg|dispfrm|Aboutfrm)->")
MAIN_WINDOW = re.compile(r"\bmainform->")
FORMATS_TABLE = "media/mediaformats.cpp"
OTHER_PROGRAMS = ("plugins/pictor/", "plugins/examples/")
FORMAT_LIST = re.compile(r'"[^"\n]*(\*\.[A-Za-z0-9]{2,4}\b|\b(audio|video)/[a-z0-9.+-]+)')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root):
    files = {}
    for folder in FOLDERS:
        for path, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    rel = os.path.relpath(os.path.join(path, name), root)
                    with open(os.path.join(root, rel), errors="replace") as f:
                        files[rel] = f.read()
    return files


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def unit(path):
    return os.path.splitext(path)[0]


def circles(files):
    graph = collections.defaultdict(set)
    for path, text in files.items():
        for name in INCLUDE.findall(text):
            for candidate in (os.path.normpath(os.path.join(os.path.dirname(path), name)),
                              os.path.normpath(name)):
                if candidate in files:
                    if unit(candidate) != unit(path):
                        graph[unit(path)].add(unit(candidate))
                    break
    index, low, stack, on, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on.discard(w)
                component.append(w)
                if w == v:
                    break
            if len({c.split("/")[0] for c in component}) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in list(graph):
        if v not in index:
            visit(v)
    return found


def main():
    root = sys.argv[1]
    files = sources(root)
    faults = []
    for circle in circles(files):
        faults.append("include circle across folders: " + " -> ".join(circle))
    for path, text in sorted(files.items()):
        code = strip_comments(text)
        if path == START_UP or WINDOW_FILES.match(path) or path.startswith("player/"):
            pattern = None
        elif path.startswith(("browser/", "settings/")):
            pattern = MAIN_WINDOW
        else:
            pattern = WINDOW_GLOBALS
        if pattern:
            for n, line in enumerate(code.split("\n"), 1):
                if pattern.search(line):
                    faults.append(f"{path}:{n}: reaches a window: {line.strip()}")
        if path != FORMATS_TABLE and not path.startswith(OTHER_PROGRAMS):
            for n, line in enumerate(code.split("\n"), 1):
                if FORMAT_LIST.search(line):
                    faults.append(f"{path}:{n}: a list of media formats: {line.strip()}")
        if path != START_UP and re.search(r'#\s*include\s+"app/forms.h"', code):
            faults.append(f"{path}: includes app/forms.h (every window)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
