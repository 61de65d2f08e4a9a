#!/usr/bin/python3
"""Draws the player's artwork: button glyphs, icons, splash pictures, skins.

Run from the repository root:  /usr/bin/python3 resources/artwork/draw_artwork.py
The outputs are committed; the build only embeds or copies them.
Output is deterministic: the same bytes on every run.
"""

import colorsys
import math
import os
import random
import struct

from PIL import Image

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def out(*parts):
    path = os.path.join(ROOT, *parts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def hexrgb(s):
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def clamp8(v):
    return max(0, min(255, int(round(v))))


def save_png(img, *parts):
    img.save(out(*parts), format="PNG", optimize=False)


# ---------------------------------------------------------------- BMP writer

def write_bmp(path, width, height, bpp, rows, palette=None):
    """rows: list of top-down rows; each row a list of palette indices
    (bpp 1 or 8) or (r, g, b) tuples (bpp 24). Written bottom-up."""
    stride = ((width * bpp + 31) // 32) * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        if bpp == 24:
            for r, g, b in row:
                line += bytes((b, g, r))
        elif bpp == 8:
            line += bytes(row)
        elif bpp == 1:
            acc = 0
            for x, v in enumerate(row):
                acc = (acc << 1) | (v & 1)
                if x % 8 == 7:
                    line.append(acc)
                    acc = 0
            if width % 8:
                line.append(acc << (8 - width % 8))
        line += b"\0" * (stride - len(line))
        data += line
    ncolors = len(palette) if palette else 0
    offset = 14 + 40 + 4 * ncolors
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0,
                       len(data), 2835, 2835, ncolors, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in (palette or []))
    with open(path, "wb") as f:
        f.write(header + info + pal + bytes(data))


def read_bmp_header(path):
    with open(path, "rb") as f:
        blob = f.read()
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", blob, 0)
    (hsize, w, h, planes, bpp, comp, isize, _, _, used,
     _) = struct.unpack_from("<IiiHHIIiiII", blob, 14)
    assert magic == b"BM" and size == len(blob) and hsize == 40
    assert planes == 1 and comp == 0
    return dict(w=w, h=h, bpp=bpp, offset=offset, used=used, blob=blob)


# ------------------------------------------------------- pixel-art helpers

PAL = {
    ".": None,
    "k": "#101018",  # outline
    "K": "#303040",  # soft outline / deep shadow
    "w": "#FCFCFC",  # near white
    "l": "#D8DCE4",  # light grey
    "g": "#A8ACB8",  # grey
    "G": "#686C7C",  # dark grey
    "y": "#FFE66A",  # yellow
    "Y": "#D8A020",  # dark yellow
    "h": "#FFF8C0",  # pale yellow highlight
    "o": "#F08C20",  # orange
    "r": "#E03030",  # red
    "R": "#901818",  # dark red
    "p": "#FF90B0",  # pink
    "b": "#9CCCFF",  # light blue
    "B": "#3070D8",  # blue
    "n": "#183890",  # navy
    "c": "#70F0F0",  # cyan
    "e": "#60D050",  # green
    "E": "#208020",  # dark green
    "t": "#E8B878",  # wood
    "s": "#C8D0E0",  # steel
    "S": "#7880A0",  # dark steel
}


def from_ascii(rows, size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    assert len(rows) == size, (len(rows), size)
    for y, row in enumerate(rows):
        assert len(row) <= size, (row, size)
        for x, ch in enumerate(row):
            c = PAL[ch]
            if c is not None:
                img.putpixel((x, y), hexrgb(c) + (255,))
    return img


def overlay_ascii(img, rows, ox=0, oy=0):
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            c = PAL.get(ch)
            if ch not in (" ", ".") and c is not None:
                img.putpixel((ox + x, oy + y), hexrgb(c) + (255,))


# ------------------------------------------------------ vector icon shapes

def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ellipse(cx, cy, rx, ry):
    m = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * m


def sd_poly(pts):
    n = len(pts)

    def f(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) /
                             (ex * ex + ey * ey)))
            d = min(d, math.hypot(x - ax - ex * t, y - ay - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -d if inside else d
    return f


def sd_rect(x0, y0, x1, y1):
    return sd_poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def sd_union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def sd_sub(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def linear(x0, y0, x1, y1, stops):
    stops = [(t, hexrgb(c)) for t, c in stops]
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy

    def f(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        for (ta, ca), (tb, cb) in zip(stops, stops[1:]):
            if t <= tb:
                return mix(ca, cb, (t - ta) / (tb - ta) if tb > ta else 0)
        return stops[-1][1]
    return f


OUTLINE = hexrgb("#101018")

# Program icon: a silver disc with a rainbow sheen behind a green play
# triangle. Coordinates are in a 256-unit square; the SVG uses the same ones.
DISC_C, DISC_R, HOLE_R, HUB_R = (104, 104), 92, 16, 34
TRI = [(128, 100), (128, 240), (248, 170)]
DISC_STOPS = [(0.0, "#F4F8FF"), (0.22, "#A8E4F4"), (0.42, "#F4F4FC"),
              (0.58, "#F0B8E8"), (0.76, "#F4E49C"), (1.0, "#8890A8")]
DISC_GRAD = (28, 28, 180, 180)
HUB_STOPS = [(0.0, "#E8F0FF"), (1.0, "#8898B8")]
HUB_GRAD = (80, 80, 128, 128)
TRI_STOPS = [(0.0, "#B8FF80"), (0.5, "#48C838"), (1.0, "#1A7A1A")]
TRI_GRAD = (128, 100, 128, 240)


def program_layers():
    disc = sd_sub(sd_circle(*DISC_C, DISC_R), sd_circle(*DISC_C, HOLE_R))
    hub = sd_sub(sd_circle(*DISC_C, HUB_R), sd_circle(*DISC_C, HOLE_R))
    tri = sd_poly(TRI)
    return [
        (disc, linear(*DISC_GRAD, DISC_STOPS), True),
        (hub, linear(*HUB_GRAD, HUB_STOPS), False),
        (tri, linear(*TRI_GRAD, TRI_STOPS), True),
    ]


def note_layers():
    body = sd_rect(14, 96, 64, 164)
    cone = sd_poly([(64, 96), (120, 44), (120, 216), (64, 164)])
    heads = sd_union(sd_ellipse(160, 204, 26, 20), sd_ellipse(226, 180, 26, 20))
    stems = sd_union(sd_rect(168, 70, 184, 204), sd_rect(234, 46, 250, 180))
    beam = sd_poly([(168, 70), (250, 46), (250, 82), (168, 106)])
    notes = sd_union(heads, stems, beam)
    return [
        (body, linear(14, 96, 14, 164, [(0, "#9098B0"), (1, "#404860")]), True),
        (cone, linear(64, 44, 120, 216,
                      [(0, "#F0F4FF"), (0.5, "#B8C0D8"), (1, "#707890")]), True),
        (notes, linear(150, 46, 250, 224,
                       [(0, "#5078F0"), (0.6, "#2040B0"), (1, "#101C60")]), True),
    ]


def render_crisp(layers, n):
    """Point-sampled, hard-edged rendering with a 1-pixel dark outline round
    each outlined layer: for the small sizes."""
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    s = 256.0 / n
    for sdf, colour, outlined in layers:
        mask = [[sdf((x + 0.5) * s, (y + 0.5) * s) <= 0 for x in range(n)]
                for y in range(n)]
        if outlined:
            for y in range(n):
                for x in range(n):
                    if mask[y][x]:
                        continue
                    near = any(0 <= x + dx < n and 0 <= y + dy < n and
                               mask[y + dy][x + dx]
                               for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                    if near:
                        img.putpixel((x, y), OUTLINE + (255,))
        for y in range(n):
            for x in range(n):
                if mask[y][x]:
                    c = colour((x + 0.5) * s, (y + 0.5) * s)
                    img.putpixel((x, y), c + (255,))
    return img


def render_smooth(layers, n, ss=4):
    """Supersampled rendering for the large sizes; the outline is the shape
    grown by a width proportional to the size."""
    s = 256.0 / n
    w = max(1.0, n / 40.0) * s
    acc = [[[0.0] * 4 for _ in range(n)] for _ in range(n)]
    for y in range(n):
        for x in range(n):
            pr = pg = pb = pa = 0.0
            for j in range(ss):
                for i in range(ss):
                    ux = (x + (i + 0.5) / ss) * s
                    uy = (y + (j + 0.5) / ss) * s
                    c = None
                    for sdf, colour, outlined in layers:
                        d = sdf(ux, uy)
                        if d <= 0:
                            c = colour(ux, uy)
                        elif outlined and d <= w:
                            c = OUTLINE
                    if c is not None:
                        pr += c[0]
                        pg += c[1]
                        pb += c[2]
                        pa += 1
            if pa:
                acc[y][x] = [pr / pa, pg / pa, pb / pa, pa / (ss * ss)]
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    for y in range(n):
        for x in range(n):
            r, g, b, a = acc[y][x]
            img.putpixel((x, y), (clamp8(r), clamp8(g), clamp8(b), clamp8(a * 255)))
    return img


def svg_program():
    def stops(lst):
        return "".join('<stop offset="%g" stop-color="%s"/>' % (t, c)
                       for t, c in lst)
    cx, cy = DISC_C
    w = 256 / 40.0

    def ring(r_out, r_in):
        return ("M %g %g a %g %g 0 1 0 %g 0 a %g %g 0 1 0 %g 0 Z "
                "M %g %g a %g %g 0 1 0 %g 0 a %g %g 0 1 0 %g 0 Z" % (
                    cx - r_out, cy, r_out, r_out, 2 * r_out, r_out, r_out,
                    -2 * r_out, cx - r_in, cy, r_in, r_in, 2 * r_in, r_in, r_in,
                    -2 * r_in))
    tri = " ".join("%g,%g" % p for p in TRI)
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="256" height="256" viewBox="0 0 256 256">
  <title>Orvid's Media Player</title>
  <defs>
    <linearGradient id="disc" gradientUnits="userSpaceOnUse" x1="{DISC_GRAD[0]}" y1="{DISC_GRAD[1]}" x2="{DISC_GRAD[2]}" y2="{DISC_GRAD[3]}">{stops(DISC_STOPS)}</linearGradient>
    <linearGradient id="hub" gradientUnits="userSpaceOnUse" x1="{HUB_GRAD[0]}" y1="{HUB_GRAD[1]}" x2="{HUB_GRAD[2]}" y2="{HUB_GRAD[3]}">{stops(HUB_STOPS)}</linearGradient>
    <linearGradient id="tri" gradientUnits="userSpaceOnUse" x1="{TRI_GRAD[0]}" y1="{TRI_GRAD[1]}" x2="{TRI_GRAD[2]}" y2="{TRI_GRAD[3]}">{stops(TRI_STOPS)}</linearGradient>
  </defs>
  <path fill="#101018" fill-rule="evenodd" d="{ring(DISC_R + w, HOLE_R - w)}"/>
  <path fill="url(#disc)" fill-rule="evenodd" d="{ring(DISC_R, HOLE_R)}"/>
  <path fill="url(#hub)" fill-rule="evenodd" d="{ring(HUB_R, HOLE_R)}"/>
  <polygon fill="#101018" stroke="#101018" stroke-width="{2 * w:g}" stroke-linejoin="round" points="{tri}"/>
  <polygon fill="url(#tri)" points="{tri}"/>
</svg>
'''


# ------------------------------------------------------------ tool glyphs

def mask_outline(img, mask, colour=OUTLINE):
    """Draw a 1-pixel outline (4-neighbourhood) round a set of pixels."""
    n = img.size[0]
    for y in range(n):
        for x in range(n):
            if (x, y) in mask:
                continue
            if any((x + dx, y + dy) in mask
                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                if 0 <= x < n and 0 <= y < n:
                    img.putpixel((x, y), colour + (255,))


def paint(img, pixels):
    for (x, y), ch in pixels.items():
        img.putpixel((x, y), hexrgb(PAL[ch]) + (255,))


CIRCLE16 = [6, 10, 12, 14, 14, 16, 16, 16, 16, 16, 16, 14, 14, 12, 10, 6]


def circle16():
    pts = set()
    for y, w in enumerate(CIRCLE16):
        x0 = (16 - w) // 2
        pts.update((x, y) for x in range(x0, x0 + w))
    return pts


def glyph_open():
    return from_ascii([
        "................",
        "................",
        ".kkkk...........",
        "kyhhyk..........",
        "kyyyyykkkkkkk...",
        "kyyyyyyyyyyyyk..",
        "kyykkkkkkkkkkkkk",
        "kyYkhhhhhhhhhhhk",
        "kyYkyyyyyyyyyyk.",
        "kykyyyyyyyyyyYk.",
        "kykyyyyyyyyyYk..",
        "kkyyyyyyyyyyYk..",
        "kkyyyyyyyyyYk...",
        "kyyyyyyyyyYYk...",
        "kkkkkkkkkkkk....",
        "................",
    ], 16)


def glyph_filelist():
    return from_ascii([
        ".kkkkkkk........",
        ".kwlllllk.......",
        ".klllllkGk......",
        ".klGGGlkkkk.....",
        ".kllllkkkkkkk...",
        ".klGGGkwwwwwkk..",
        ".kllllkwwwwwkwk.",
        ".klGGGkwBBBwkkkk",
        ".kllllkwwwwwwwwk",
        ".klGGGkwBBBBBBwk",
        ".kllllkwwwwwwwwk",
        ".kkkkkkwBBBBBBwk",
        "......kwwwwwwwwk",
        "......kwBBBBwwwk",
        "......kwwwwwwwlk",
        "......kkkkkkkkkk",
    ], 16)


def glyph_cd():
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    disc = circle16()
    px = {}
    for (x, y) in disc:
        dx, dy = x - 7.5, y - 7.5
        d = math.hypot(dx, dy)
        if d < 1.2:
            continue
        edge = any((x + a, y + b) not in disc
                   for a, b in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        ang = math.atan2(dy, dx)
        if edge:
            px[(x, y)] = "k"
        elif d < 2.2:
            px[(x, y)] = "G"
        elif d < 3.3:
            px[(x, y)] = "b" if dx + dy < 0 else "g"
        else:
            sheen = math.cos(2 * (ang - math.radians(-135)))
            if sheen > 0.82:
                px[(x, y)] = "c" if d < 4.8 else ("p" if d < 6.0 else "y")
            elif dx + dy < -6:
                px[(x, y)] = "w"
            elif dx + dy > 5:
                px[(x, y)] = "g"
            else:
                px[(x, y)] = "l"
    paint(img, px)
    return img


def pencil(px, s, u_lo, u_hi, tip_u):
    """A pencil on the diagonal x + y = s (three pixels thick), from the
    eraser at u = x - y = u_hi down to its tip at tip_u."""
    for y in range(16):
        for x in range(16):
            v, u = x + y, x - y
            if not (s - 1 <= v <= s + 1) or not (tip_u <= u <= u_hi):
                continue
            if u >= u_hi - 2:
                ch = "p"
            elif u >= u_hi - 4:
                ch = "s" if v < s + 1 else "S"
            elif u > tip_u + 3:
                ch = {s - 1: "h", s: "y", s + 1: "Y"}[v]
            elif u > tip_u + 1:
                ch = "t"
            else:
                ch = "k" if v == s else None
            if u <= tip_u + 1 and v != s:
                continue
            if ch:
                px[(x, y)] = ch
    return px


def glyph_options():
    img = from_ascii([
        "................",
        ".kkkkkkkkkk.....",
        ".krrrrrrrrk.....",
        ".kRRRRRRRRk.....",
        ".kwwwwwwwwk.....",
        ".kwBBBBBBwk.....",
        ".kwwwwwwwwk.....",
        ".kwBBBBBBwk.....",
        ".kwwwwwwwwk.....",
        ".kwBBBBBwwk.....",
        ".kwwwwwwwwk.....",
        ".kwBBBBwwwk.....",
        ".kwwwwwwwwk.....",
        ".kllllllllk.....",
        ".kkkkkkkkkk.....",
        "................",
    ], 16)
    px = pencil({}, 18, -9, 13, -9)
    px = {p: c for p, c in px.items() if 0 <= p[0] < 16 and 0 <= p[1] < 16}
    mask_outline(img, set(px))
    paint(img, px)
    return img


def glyph_pimbrel():
    img = from_ascii([
        "................",
        "kkkkkkkkkkkkkk..",
        "kwllllllllllgk..",
        "klkkkkkkkkkkgk..",
        "klkbbBBBBBBkgk..",
        "klkbBBBBBBBkgk..",
        "klkBBBBBBBBkgk..",
        "klkBBBBBBBBkgk..",
        "klkBBBBBBBnkgk..",
        "klkkkkkkkkkkgk..",
        "kgggggggggeggk..",
        "kkkkkkkkkkkkkk..",
        ".....kggk.......",
        "...kkggggkk.....",
        "...kkkkkkkk.....",
        "................",
    ], 16)
    # a screwdriver lying across the lower right corner
    px = {}
    for y in range(16):
        for x in range(16):
            u, v = x - y, x + y
            if v >= 23 and abs(u) <= 1 and v <= 29:
                px[(x, y)] = {-1: "p", 0: "r", 1: "R"}[u]
            elif 15 <= v <= 22 and u == 0:
                px[(x, y)] = "s"
            elif v in (13, 14) and u == 0:
                px[(x, y)] = "S"
    mask_outline(img, set(px))
    paint(img, px)
    return img


def glyph_lenzor():
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    px = {}
    cx = cy = 6.0
    for y in range(16):
        for x in range(16):
            d = math.hypot(x - cx, y - cy)
            u, v = x - y, x + y
            if d <= 5.3:
                if d <= 3.4:
                    if (x, y) in ((4, 4), (4, 5), (5, 4), (5, 3), (3, 5)):
                        ch = "w"
                    else:
                        ch = "b" if x + y < 14 else "c"
                else:
                    ch = "s" if x + y < 12 else "S"
                px[(x, y)] = ch
            elif abs(u) <= 1 and 19 <= v <= 29 and not (v == 29 and u):
                if v <= 20:
                    ch = "S"
                else:
                    ch = {-1: "t", 0: "o", 1: "R"}[u]
                px[(x, y)] = ch
    mask_outline(img, set(px))
    paint(img, px)
    return img


def glyph_viewer():
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    disc = circle16()
    px = {}
    for (x, y) in disc:
        edge = any((x + a, y + b) not in disc
                   for a, b in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        dx, dy = x - 7.5, y - 7.5
        if edge:
            ch = "k"
        elif dx + dy < -7:
            ch = "h"
        elif dx + dy > 6:
            ch = "Y"
        else:
            ch = "y"
        px[(x, y)] = ch
    for p in ((5, 4), (5, 5), (5, 6), (10, 4), (10, 5), (10, 6),
              (3, 9), (12, 9), (4, 10), (11, 10), (5, 11), (10, 11),
              (6, 12), (7, 12), (8, 12), (9, 12)):
        px[p] = "k"
    for p in ((4, 9), (11, 9)):
        px[p] = "o"
    for p in ((5, 10), (6, 11), (7, 11), (8, 11), (9, 11), (10, 10)):
        px[p] = "r"
    paint(img, px)
    return img


# -------------------------------------------------------- transport glyphs

def tri_right(px, left, top, half):
    """A right-pointing triangle with 45-degree sides, 2 * half + 1 rows."""
    for i in range(2 * half + 1):
        w = half + 1 - abs(half - i)
        for x in range(left, left + w):
            px.add((x, top + i))


def tri_left(px, right, top, half):
    for i in range(2 * half + 1):
        w = half + 1 - abs(half - i)
        for x in range(right - w + 1, right + 1):
            px.add((x, top + i))


def box(px, x0, y0, x1, y1):
    px.update((x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1))


TRANSPORT_INK = hexrgb("#101010")


def transport_glyph(build):
    px = set()
    build(px)
    img = Image.new("RGBA", (12, 12), (0, 0, 0, 0))
    for (x, y) in px:
        img.putpixel((x, y), TRANSPORT_INK + (255,))
    return img


TRANSPORT = {
    "play": lambda p: tri_right(p, 4, 2, 4),
    "pause": lambda p: (box(p, 2, 2, 4, 10), box(p, 7, 2, 9, 10)),
    "stop": lambda p: box(p, 2, 2, 9, 9),
    "prev": lambda p: (box(p, 2, 2, 3, 10), tri_left(p, 8, 2, 4)),
    "next": lambda p: (tri_right(p, 3, 2, 4), box(p, 8, 2, 9, 10)),
    "back": lambda p: (tri_left(p, 6, 3, 3), box(p, 8, 3, 8, 9)),
    "step": lambda p: (box(p, 3, 3, 3, 9), tri_right(p, 5, 3, 3)),
    "eject": lambda p: ([box(p, 5 - i, 2 + i, 5 + i, 2 + i) for i in range(5)],
                        box(p, 1, 8, 9, 10)),
}


# ----------------------------------------------------------------- skins

WHITE = (255, 255, 255)


class Skin:
    """A skin picture: rounded body, bevels and recessed control frames.
    Pure white marks pixels outside the window."""

    def __init__(self, w, h, radius, seed, top, bottom):
        self.w, self.h = w, h
        rng = random.Random(seed)
        inside = rounded(w, h, radius)
        self.inside = [[inside(x, y) for x in range(w)]
                       for y in range(h)]
        top, bottom = hexrgb(top), hexrgb(bottom)
        self.px = []
        for y in range(h):
            base = mix(top, bottom, y / (h - 1))
            row_tone = rng.randint(-2, 2)
            row = []
            for x in range(w):
                # brushed metal: a per-row tone and a fine per-pixel grain
                n = row_tone + rng.choice((-1, 0, 0, 1))
                # a soft sheen band running across the upper third
                sheen = 10 * math.exp(-((y - h * 0.18) / (h * 0.12)) ** 2)
                row.append(tuple(clamp8(c + n + sheen) for c in base))
            self.px.append(row)
        self.bevel(2, "#6C7A94", "#1C222E")

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h and self.inside[y][x]:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]

    def bevel(self, ring, light, dark):
        light, dark = hexrgb(light), hexrgb(dark)
        for y in range(self.h):
            for x in range(self.w):
                if not self.inside[y][x]:
                    continue
                up_left = any(not self._ins(x - a, y - b)
                              for a, b in ((ring, 0), (0, ring), (ring - 1, ring - 1)))
                down_right = any(not self._ins(x + a, y + b)
                                 for a, b in ((ring, 0), (0, ring), (ring - 1, ring - 1)))
                if ring > 1 and (not self._ins(x - 1, y) or not self._ins(x, y - 1)
                                 or not self._ins(x + 1, y) or not self._ins(x, y + 1)):
                    continue
                if up_left and not down_right:
                    self.px[y][x] = light
                elif down_right and not up_left:
                    self.px[y][x] = dark
                elif up_left and down_right:
                    self.px[y][x] = mix(light, dark, 0.5)

    def _ins(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h and self.inside[y][x]

    def fill(self, x0, y0, w, h, colour_fn):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.set(x, y, colour_fn(x, y))

    def recess(self, x0, y0, w, h, rings=(("#0C0E14", "#8E9AB4"),
                                          ("#2A303E", "#5A6680"))):
        """Sunken frame round the rectangle (x0, y0, w, h); the rectangle
        itself is left alone. Ring 1 touches it, ring 2 lies outside."""
        x1, y1 = x0 + w - 1, y0 + h - 1
        for i, (dark, light) in enumerate(rings, start=1):
            dark, light = hexrgb(dark), hexrgb(light)
            for x in range(x0 - i, x1 + i + 1):
                self.set(x, y0 - i, dark)
                self.set(x, y1 + i, light)
            for y in range(y0 - i, y1 + i + 1):
                self.set(x0 - i, y, dark)
                self.set(x1 + i, y, light)
            self.set(x1 + i, y0 - i, mix(dark, light, 0.5))
            self.set(x0 - i, y1 + i, mix(dark, light, 0.5))

    def screw(self, x, y):
        """A 3 x 3 screw head with a slot, centred on (x, y)."""
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                lit = dx + dy
                c = "#B4C0D8" if lit < 0 else ("#6E7A94" if lit == 0 else "#343C4E")
                self.set(x + dx, y + dy, hexrgb(c))
        self.set(x - 1, y + 1, hexrgb("#202632"))
        self.set(x + 1, y - 1, hexrgb("#202632"))
        self.set(x, y, hexrgb("#14181F"))

    def groove_h(self, x0, x1, y):
        for x in range(x0, x1 + 1):
            self.set(x, y, mix(self.get(x, y), (8, 10, 14), 0.6))
            self.set(x, y + 1, mix(self.get(x, y + 1), (150, 164, 190), 0.45))

    def groove_v(self, x, y0, y1):
        for y in range(y0, y1 + 1):
            self.set(x, y, mix(self.get(x, y), (8, 10, 14), 0.5))
            self.set(x + 1, y, mix(self.get(x + 1, y), (120, 134, 160), 0.35))

    def rows(self):
        res = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                if not self.inside[y][x]:
                    row.append(WHITE)
                else:
                    c = self.px[y][x]
                    row.append((254, 254, 254) if c == WHITE else c)
            res.append(row)
        return res


def rounded(w, h, r):
    def inside(x, y):
        cx = min(max(x + 0.5, r), w - r)
        cy = min(max(y + 0.5, r), h - r)
        return math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r
    return inside


def make_skin(w, h, radius, seed, top, bottom):
    return Skin(w, h, radius, seed, top, bottom)


def black(x, y):
    return (0, 0, 0)


def draw_main_skin():
    s = make_skin(274, 117, 7, 1997, "#56627A", "#262C3A")
    # engraved line between the tool row and the transport panel
    s.groove_h(12, 262, 50)
    s.screw(6, 50)
    s.screw(267, 50)
    # tool row recess behind the four transparent buttons
    def tool_bg(x, y):
        t = (y - 23) / 23.0
        return mix(hexrgb("#36405A"), hexrgb("#1C2232"), t)
    s.fill(5, 23, 103, 24, tool_bg)
    s.recess(5, 23, 103, 24)
    for gx in (30, 56, 82):
        s.groove_v(gx, 25, 44)
    # speaker grille right of the launch row
    s.fill(228, 23, 41, 24, lambda x, y: mix(s.get(x, y), (16, 20, 28), 0.35))
    s.recess(228, 23, 41, 24)
    for gy in range(26, 45, 4):
        s.groove_h(231, 265, gy)
    # opaque black panels the program covers
    s.fill(4, 4, 265, 15, black)
    s.recess(4, 4, 265, 15)
    s.fill(110, 24, 113, 22, black)
    s.recess(110, 24, 113, 22)
    s.fill(11, 55, 255, 41, black)
    s.recess(11, 55, 255, 41)
    # status line: a dark teal LCD strip under white text
    def lcd(x, y):
        c = mix(hexrgb("#0C323C"), hexrgb("#041C22"), (y - 100) / 13.0)
        return mix(c, (0, 0, 0), 0.25) if y % 2 else c
    s.fill(8, 100, 265, 14, lcd)
    s.recess(8, 100, 265, 14, rings=(("#0C0E14", "#8E9AB4"),))
    s.bevel(1, "#A8B4CC", "#0A0C12")
    return s


def draw_list_skin():
    s = make_skin(194, 296, 7, 1998, "#56627A", "#262C3A")
    s.groove_h(8, 185, 20)
    s.groove_h(8, 185, 49)
    for r in ((4, 3, 185, 14), (4, 24, 185, 22), (4, 54, 185, 115),
              (4, 170, 185, 121)):
        s.fill(*r, black)
    rings1 = (("#0C0E14", "#8E9AB4"),)
    s.recess(4, 3, 185, 14)
    s.recess(4, 24, 185, 22)
    s.recess(4, 54, 185, 115)
    s.recess(4, 170, 185, 121, rings=rings1)
    # the folder list's lower edge and the file list's upper edge share row 169
    for x in range(3, 190):
        s.set(x, 169, hexrgb("#3A4458"))
    s.bevel(1, "#A8B4CC", "#0A0C12")
    return s


MAIN_RECTS = [(4, 4, 265, 15), (6, 24, 23, 22), (32, 24, 23, 22),
              (58, 24, 23, 22), (84, 24, 23, 22), (110, 24, 113, 22),
              (11, 55, 255, 41), (8, 100, 265, 14), (172, 102, 99, 13)]
LIST_RECTS = [(4, 3, 185, 14), (4, 24, 185, 22), (4, 54, 185, 115),
              (4, 170, 185, 121)]


# ---------------------------------------------------------- splash mask

SPLASH_W, SPLASH_H = 353, 191
WAVE_POINTS = [(3, 10), (32, 2), (48, 2), (96, 12), (128, 19), (144, 19),
               (192, 4), (208, 2), (224, 2), (272, 13), (304, 19), (320, 19),
               (348, 10)]
# The crests between the table's row-2 points reach row 1, so the band
# spans rows 1 to 182 as the outline should.
EDGE_POINTS = sorted(WAVE_POINTS + [(40, 1), (216, 1)])
BAND_EXTRA = 163  # last black row = first black row + 163


def wave_top(x):
    """Cosine easing between neighbouring table points: passes through each
    of them with a level tangent, so the edge is smooth."""
    for (xa, ya), (xb, yb) in zip(EDGE_POINTS, EDGE_POINTS[1:]):
        if xa <= x <= xb:
            t = (x - xa) / (xb - xa)
            return int(round(ya + (yb - ya) * (1 - math.cos(math.pi * t)) / 2))
    raise ValueError(x)


def draw_splash_mask():
    rows = [[1] * SPLASH_W for _ in range(SPLASH_H)]
    for x in range(3, 349):
        top = wave_top(x)
        for y in range(top, top + BAND_EXTRA + 1):
            rows[y][x] = 0
    write_bmp(out("splash", "splash_mask.bmp"), SPLASH_W, SPLASH_H, 1, rows,
              [(0, 0, 0), (255, 255, 255)])
    return rows


def check_splash_mask(path):
    hd = read_bmp_header(path)
    assert (hd["w"], hd["h"], hd["bpp"], hd["used"]) == (353, 191, 1, 2), hd
    blob = hd["blob"]
    assert blob[54:62] == bytes((0, 0, 0, 0, 255, 255, 255, 0)), blob[54:62]
    assert hd["offset"] == 62
    stride = 48
    def pix(x, y):
        byte = blob[62 + (190 - y) * stride + x // 8]
        return (byte >> (7 - x % 8)) & 1
    for x in range(353):
        col = [y for y in range(191) if pix(x, y) == 0]
        if not 3 <= x <= 348:
            assert not col, x
            continue
        assert col == list(range(col[0], col[-1] + 1)), x
        assert col[-1] - col[0] in (162, 163), x
        assert 1 <= col[0] and col[-1] <= 182, x
    for x, y in WAVE_POINTS:
        first = min(yy for yy in range(191) if pix(x, yy) == 0)
        assert first == y, (x, first, y)
    black = [y for x in range(353) for y in range(191) if pix(x, y) == 0]
    assert (min(black), max(black)) == (1, 182), (min(black), max(black))
    print("splash_mask.bmp: 353x191 1bpp, palette black/white, "
          "%d table points hold, rows %d..%d" % (
              len(WAVE_POINTS),
              min(wave_top(x) for x in range(3, 349)),
              max(wave_top(x) for x in range(3, 349)) + BAND_EXTRA))


# -------------------------------------------------------------- rainbow

def draw_rainbow():
    width = 346
    colours = []
    for x in range(width):
        r, g, b = colorsys.hsv_to_rgb(x / width, 1.0, 1.0)
        colours.append((clamp8(r * 255), clamp8(g * 255), clamp8(b * 255)))
    # 346 hues into a 256-entry palette: neighbouring pixels share an entry
    # where needed; each entry holds the hue at the centre of its pixels.
    index = [x * 256 // width for x in range(width)]
    palette = []
    for i in range(256):
        xs = [x for x in range(width) if index[x] == i]
        h = (xs[0] + xs[-1]) / 2.0 / width
        r, g, b = colorsys.hsv_to_rgb(h, 1.0, 1.0)
        palette.append((clamp8(r * 255), clamp8(g * 255), clamp8(b * 255)))
    write_bmp(out("splash", "rainbow.bmp"), width, 1, 8, [index], palette)
    return colours


# ---------------------------------------------------------------- main

def main():
    glyphs = {
        "open": glyph_open(), "filelist": glyph_filelist(), "cd": glyph_cd(),
        "options": glyph_options(), "pimbrel": glyph_pimbrel(),
        "lenzor": glyph_lenzor(), "viewer": glyph_viewer(),
        "about": render_crisp(program_layers(), 16),
        "sysmenu": render_crisp(program_layers(), 12),
    }
    for name, build in TRANSPORT.items():
        glyphs[name] = transport_glyph(build)
    for name, img in glyphs.items():
        save_png(img, "glyphs", name + ".png")

    icons = {"program32": render_crisp(program_layers(), 32),
             "note32": render_crisp(note_layers(), 32)}
    for n in (16, 22, 24):
        icons["program%d" % n] = render_crisp(program_layers(), n)
    for n in (48, 64, 128, 256):
        icons["program%d" % n] = render_smooth(program_layers(), n)
    for name, img in icons.items():
        save_png(img, "icons", name + ".png")
    with open(out("icons", "orvids-media-player.svg"), "w", newline="\n") as f:
        f.write(svg_program())

    draw_splash_mask()
    check_splash_mask(out("splash", "splash_mask.bmp"))
    draw_rainbow()

    main_skin = draw_main_skin()
    write_bmp(out("skins", "mpskin.bmp"), 274, 117, 24, main_skin.rows())
    list_skin = draw_list_skin()
    write_bmp(out("skins", "mpfskin.bmp"), 194, 296, 24, list_skin.rows())
    verify()


def verify():
    for name, size, bpp, used in (("skins/mpskin.bmp", (274, 117), 24, 0),
                                  ("skins/mpfskin.bmp", (194, 296), 24, 0),
                                  ("splash/rainbow.bmp", (346, 1), 8, 256),
                                  ("splash/splash_mask.bmp", (353, 191), 1, 2)):
        hd = read_bmp_header(out(*name.split("/")))
        assert (hd["w"], hd["h"]) == size and hd["bpp"] == bpp, (name, hd)
        assert hd["used"] == used, name
        assert hd["offset"] == 54 + 4 * used, name
        print("%-24s %dx%d %2d bpp, %d-entry palette, %d bytes" % (
            name, size[0], size[1], bpp, used, len(hd["blob"])))
    for sub in ("glyphs", "icons"):
        for fn in sorted(os.listdir(os.path.join(ROOT, sub))):
            if fn.endswith(".png"):
                im = Image.open(os.path.join(ROOT, sub, fn))
                assert im.mode == "RGBA", fn
                print("%-24s %dx%d %s" % (sub + "/" + fn, im.size[0], im.size[1], im.mode))


if __name__ == "__main__":
    main()
