#!/usr/bin/env python3
"""The layer check (check_layers.py) on copies of the source tree: it passes
on the tree as it is and fails, naming the file and line, on each fault
written into a copy.

test_check_layers.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")
sys.path.insert(0, HERE)
import check_layers  # noqa: E402

UPWARD = '#include "browser/shellicons.h"\n'
BLOCK = "/* A block comment\n   over three\n   lines. */\n"

# (case, {file: (where, text)}, what the check must say; None: it passes).
# where is "start", "end" or "after:LINE-TEXT" (after the first such line).
CASES = [
    ("the tree as it is", {}, None),
    ("an include into a higher layer",
     {"system/errors.h": ("after:#pragma once", UPWARD)},
     "system/errors.h:2: an upward include: 'system' does not stand on 'windows' "
     "(browser/shellicons.h)"),
    ("an include into a layer beside its own",
     {"player/mediaplayer.cpp": ("start", '#include "media/sound/soundengine.h"\n')},
     "player/mediaplayer.cpp:1: an include beside its layer: 'logic cores' does not stand on "
     "'sound engine'"),
    ("a line after a block comment",
     {"system/paths.h": ("start", BLOCK + UPWARD)},
     "system/paths.h:4: an upward include"),
    ("an include in a block comment is none",
     {"system/paths.h": ("start", "/*\n" + UPWARD + "*/\n")}, None),
    ("a circle between sibling folders of one layer",
     {"media/midi/mididevice.cpp": ("end", '#include "media/mpv/mpvdevice.h"\n'),
      "media/mpv/mpvdevice.cpp": ("end", '#include "media/midi/mididevice.h"\n')},
     "include circle across folders: media/midi/mididevice -> media/mpv/mpvdevice"),
    ("a circle between two top folders of one layer",
     {"cd/cdevents.cpp": ("end", '#include "devices/devices.h"\n'),
      "devices/devices.cpp": ("end", '#include "cd/cdevents.h"\n')},
     "include circle across folders: cd/cdevents -> devices/devices"),
    ("a folder in no layer",
     {"newpart/thing.h": ("start", "#pragma once\n")},
     "newpart/thing.h: in no layer"),
    ("a window reached past the player service, after a block comment",
     {"cd/cdevents.cpp": ("end", BLOCK + "void Reach() { mainform->Show(); }\n")},
     "cd/cdevents.cpp:{end+4}: reaches a window"),
]


def copy_tree(source, target):
    for name in check_layers.program_folders(source):
        shutil.copytree(os.path.join(source, name), os.path.join(target, name),
                        ignore=shutil.ignore_patterns("*.png", "*.bmp", "*.ico", "*.wav"))


def edit(root, path, where, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    old = open(full).read() if os.path.exists(full) else ""
    lines = old.splitlines(keepends=True)
    if where == "start":
        new = text + old
    elif where == "end":
        new = old + ("" if old.endswith("\n") or not old else "\n") + text
    else:
        anchor = where.split(":", 1)[1]
        at = next(i for i, line in enumerate(lines) if line.rstrip("\n") == anchor) + 1
        new = "".join(lines[:at]) + text + "".join(lines[at:])
    with open(full, "w") as f:
        f.write(new)
    return len(lines)


def main():
    source = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as clean:
        copy_tree(source, clean)
        for case, edits, expected in CASES:
            with tempfile.TemporaryDirectory() as root:
                shutil.copytree(clean, root, dirs_exist_ok=True)
                ends = {}
                for path, (where, text) in edits.items():
                    ends[path] = edit(root, path, where, text)
                if expected and "{end+4}" in expected:
                    expected = expected.replace("{end+4}", str(next(iter(ends.values())) + 4))
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True,
                                     text=True)
                said = run.stdout + run.stderr
                if expected is None:
                    ok = run.returncode == 0
                else:
                    ok = run.returncode == 1 and expected in said
                print(("ok   " if ok else "FAIL ") + case)
                if not ok:
                    failures += 1
                    print(f"  expected: {expected or 'a pass'}\n  status {run.returncode}, said:")
                    print("".join("    " + line + "\n" for line in said.splitlines()))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
