#!/usr/bin/python3
"""Finds a shaped window on a screenshot by its skin and checks its shape.

    shape_on_screen.py SCREENSHOT SKIN.bmp

The skin's white pixels are outside the window's shape; its other pixels
inside. The window is found where the skin's outline (the inside pixels
next to the outside, which no control covers) shows on the screen. Prints
"found X Y", then fails (status 1) unless the skin's outside pixels show
what is behind the window rather than the skin's white. Status 2: not found.
"""
import sys

from PIL import Image

screen = Image.open(sys.argv[1]).convert("RGB")
skin = Image.open(sys.argv[2]).convert("RGB")
sw, sh = screen.size
w, h = skin.size
spx = screen.load()
kpx = skin.load()


def outside(x, y):
    return kpx[x, y] == (255, 255, 255)


outline = []
holes = []
for y in range(h):
    for x in range(w):
        if outside(x, y):
            holes.append((x, y))
            continue
        near = [(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))]
        if any(not (0 <= nx < w and 0 <= ny < h) or outside(nx, ny) for nx, ny in near):
            outline.append((x, y))
if not holes:
    print("the skin has no outside pixels")
    sys.exit(2)


def close(a, b):
    return all(abs(p - q) <= 8 for p, q in zip(a, b))


first = outline[0]
step = max(1, len(outline) // 40)
probe = outline[::step]
found = None
for oy in range(0, sh - h + 1):
    for ox in range(0, sw - w + 1):
        if not close(spx[ox + first[0], oy + first[1]], kpx[first]):
            continue
        if all(close(spx[ox + x, oy + y], kpx[x, y]) for x, y in probe):
            hits = sum(close(spx[ox + x, oy + y], kpx[x, y]) for x, y in outline)
            if hits >= len(outline) * 95 // 100:
                found = (ox, oy)
                break
    if found:
        break
if not found:
    print("the window's outline is not on the screen")
    sys.exit(2)
ox, oy = found
print("found", ox, oy)
white = sum(spx[ox + x, oy + y] == (255, 255, 255) for x, y in holes)
if white > len(holes) // 20:
    print(f"{white} of the {len(holes)} pixels outside the shape show the skin's white")
    sys.exit(1)
