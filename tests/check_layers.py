#!/usr/bin/env python3
"""The program's parts reach each other only downwards.

check_layers.py SOURCE_DIR fails (exit 1) when
- a file includes one of a layer its own layer does not stand on (LAYERS
  below: an include into a higher layer, or into a layer beside its own);
- the include graph of the program's units (a .h and its .cpp are one
  unit) has a circle through more than one folder, at any depth
  (media/sound and media/midi are two folders);
- a folder or unit holding code has no layer in LAYERS, or LAYERS names
  one that does not exist;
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

# The layer map, from the bottom up: each layer's name, the layers it
# stands on (with what those stand on), and its parts. A part is a folder
# (with the folders inside it that have no part of their own) or a unit
# (a folder's .h and .cpp of one name) where a folder holds more than one
# layer; the most precise part names a file's layer.
LAYERS = [
    ("system", [], ["system"]),
    ("plugin interface", [], ["plugins/include/orvids"]),
    ("toolkit", ["system"], ["toolkit", "x11"]),
    ("media interface", ["system"], ["media"]),
    ("media libraries", ["media interface"],
     ["media/tags", "media/midi/smf", "media/midi/libfluidsynth", "media/mpv/libmpv",
      "media/mpv/mpvclient"]),
    ("sound engine", ["media libraries"], ["media/sound"]),
    ("devices", ["sound engine", "toolkit"], ["media/midi", "media/mpv", "cd", "devices"]),
    ("logic cores", ["media interface"],
     ["player/mediaplayer", "browser/filelistlogic", "browser/pathlogic", "settings/regfile",
      "settings/registry", "settings/settingstable", "skin/bmpreader", "skin/picture",
      "skin/regionbuilder", "state"]),
    ("controls", ["logic cores", "toolkit"], ["skin", "plugins"]),
    ("windows", ["controls", "devices"], ["player", "browser", "settings"]),
    ("start-up and doors", ["windows", "plugin interface"], ["app", "plugins/exports"]),
    ("programs of their own", ["media interface", "plugin interface"],
     ["desktop", "plugins/pictor", "plugins/examples"]),
]

# Top folders that hold no part of the program: its tests, benchmarks and
# build scripts, and build folders (build*).
NOT_PROGRAM = {"tests", "bench", "cmake", "scripts"}
# The windows' own files, which may refer to each other.
WINDOW_FILES = re.compile(r"^(player/(mainwindow|videowindow)|browser/filelistwindow|settings/options|player/about)")
START_UP = "app/startup.cpp"
WINDOW_GLOBALS = re.compile(r"\b(mainform|filelist|Optionsdlg|dispfrm|Aboutfrm)->")
MAIN_WINDOW = re.compile(r"\bmainform->")
FORMATS_TABLE = "media/mediaformats.cpp"
OTHER_PROGRAMS = ("plugins/pictor/", "plugins/examples/")
FORMAT_LIST = re.compile(r'"[^"\n]*(\*\.[A-Za-z0-9]{2,4}\b|\b(audio|video)/[a-z0-9.+-]+)')
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
# A comment, or a literal that may hold what looks like one.
LEXEME = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def program_folders(root):
    return sorted(name for name in os.listdir(root)
                  if os.path.isdir(os.path.join(root, name)) and name not in NOT_PROGRAM
                  and not name.startswith((".", "build")))


def sources(root):
    files = {}
    for top in program_folders(root):
        for path, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp", ".c")):
                    rel = os.path.relpath(os.path.join(path, name), root)
                    with open(os.path.join(root, rel), errors="replace") as f:
                        files[rel] = f.read()
    return files


def strip_comments(text):
    """The code without its comments; each comment keeps its line breaks,
    so line numbers stay those of the file."""
    def blank(match):
        lexeme = match.group(0)
        return lexeme if lexeme[0] in "\"'" else "\n" * lexeme.count("\n")
    return LEXEME.sub(blank, text)


def unit(path):
    return os.path.splitext(path)[0]


def folder(path):
    return os.path.dirname(path)


class LayerMap:
    def __init__(self, layers):
        self.names = [name for name, _, _ in layers]
        self.rank = {name: i for i, name in enumerate(self.names)}
        self.faults = []
        self.part_layer = {}
        self.below = {}
        for name, stands_on, parts in layers:
            reach = set()
            for lower in stands_on:
                if lower not in self.below:
                    self.faults.append(f"layer map: '{name}' stands on '{lower}', "
                                       "which is not a layer below it")
                    continue
                reach |= {lower} | self.below[lower]
            self.below[name] = reach
            for part in parts:
                if part in self.part_layer:
                    self.faults.append(f"layer map: {part} has two layers")
                self.part_layer[part] = name

    def layer_of(self, path):
        """The layer of the most precise part holding path, or None."""
        key = unit(path)
        while key:
            if key in self.part_layer:
                return self.part_layer[key]
            key = os.path.dirname(key)
        return None

    def allows(self, source, target):
        return source == target or target in self.below[source]


def include_graph(files):
    """(path, line, included path) for each include of a program file."""
    edges = []
    for path, text in files.items():
        code = strip_comments(text)
        for match in INCLUDE.finditer(code):
            name = match.group(1)
            line = code.count("\n", 0, match.start()) + 1
            for candidate in (os.path.normpath(os.path.join(folder(path), name)),
                              os.path.normpath(name)):
                if candidate in files:
                    edges.append((path, line, candidate))
                    break
    return edges


def circles(edges):
    graph = collections.defaultdict(set)
    for path, _, target in edges:
        if unit(target) != unit(path):
            graph[unit(path)].add(unit(target))
    index, low, stack, on, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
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
            if len({folder(c) for c in component}) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def layer_faults(layers, files, edges):
    faults = list(layers.faults)
    for path in sorted(files):
        layer = layers.layer_of(path)
        if layer is None:
            faults.append(f"{path}: in no layer (add its folder to LAYERS in check_layers.py)")
    for part in layers.part_layer:
        if not any(unit(p) == part or p.startswith(part + "/") for p in files):
            faults.append(f"layer map: {part} holds no code")
    for path, line, target in sorted(edges):
        source, into = layers.layer_of(path), layers.layer_of(target)
        if source is None or into is None or layers.allows(source, into):
            continue
        how = ("an upward include" if layers.rank[into] > layers.rank[source]
               else "an include beside its layer")
        faults.append(f"{path}:{line}: {how}: '{source}' does not stand on '{into}' "
                      f"({target})")
    return faults


def main():
    root = sys.argv[1]
    files = sources(root)
    edges = include_graph(files)
    layers = LayerMap(LAYERS)
    faults = layer_faults(layers, files, edges)
    for circle in circles(edges):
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
