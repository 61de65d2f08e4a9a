#!/usr/bin/env python3
"""Writes small BMP files of every kind the reader takes, as fuzz seeds."""
import os
import struct
import sys

W, H = 7, 3
# A small picture: white background, a few coloured pixels.
PIX = [[(255, 255, 255) if (x + y) % 3 else ((x * 40) % 256, (y * 90) % 256, 30)
        for x in range(W)] for y in range(H)]


def palette_of(bpp):
    colours = sorted({p for row in PIX for p in row})
    return colours + [(0, 0, 0)] * ((1 << bpp) - len(colours))


def rows(bpp, pal=None, top_down=False, masks=None):
    out = []
    order = range(H) if top_down else range(H - 1, -1, -1)
    for y in order:
        bits = b''
        if bpp <= 8:
            idx = [pal.index(p) for p in PIX[y]]
            acc, n = 0, 0
            buf = bytearray()
            for i in idx:
                acc = (acc << bpp) | i
                n += bpp
                if n == 8:
                    buf.append(acc)
                    acc, n = 0, 0
            if n:
                buf.append(acc << (8 - n))
            bits = bytes(buf)
        elif bpp == 24:
            bits = b''.join(bytes((b, g, r)) for r, g, b in PIX[y])
        elif bpp == 16:
            bits = b''.join(struct.pack('<H', ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
                            for r, g, b in PIX[y])
        elif bpp == 32:
            bits = b''.join(bytes((b, g, r, 0)) for r, g, b in PIX[y])
        bits += b'\0' * ((-len(bits)) % 4)
        out.append(bits)
    return b''.join(out)


def info_bmp(bpp, header=40, top_down=False, bitfields=False):
    pal = palette_of(bpp) if bpp <= 8 else None
    compression = 3 if bitfields else 0
    h = struct.pack('<IiiHHIIiiII', header, W, -H if top_down else H, 1, bpp, compression,
                    0, 2835, 2835, 0, 0)
    extra = b''
    if bitfields:
        masks = (0x7c00, 0x03e0, 0x001f) if bpp == 16 else (0xff0000, 0xff00, 0xff)
        if header == 40:
            extra = struct.pack('<III', *masks)
        else:
            h += struct.pack('<III', *masks)
    h += b'\0' * (header - len(h))
    paltab = b''.join(bytes((b, g, r, 0)) for r, g, b in pal) if pal else b''
    pixels = rows(bpp, pal, top_down)
    off = 14 + len(h) + len(extra) + len(paltab)
    return b'BM' + struct.pack('<IHHI', off + len(pixels), 0, 0, off) + h + extra + paltab + pixels


def core_bmp(bpp):
    pal = palette_of(bpp) if bpp <= 8 else None
    h = struct.pack('<IHHHH', 12, W, H, 1, bpp)
    paltab = b''.join(bytes((b, g, r)) for r, g, b in pal) if pal else b''
    pixels = rows(bpp, pal)
    off = 14 + 12 + len(paltab)
    return b'BM' + struct.pack('<IHHI', off + len(pixels), 0, 0, off) + h + paltab + pixels


def main(folder):
    os.makedirs(folder, exist_ok=True)
    files = {
        'rgb1.bmp': info_bmp(1) if len({p for r in PIX for p in r}) <= 2 else None,
        'rgb4.bmp': info_bmp(4), 'rgb8.bmp': info_bmp(8), 'rgb16.bmp': info_bmp(16),
        'rgb24.bmp': info_bmp(24), 'rgb32.bmp': info_bmp(32),
        'topdown24.bmp': info_bmp(24, top_down=True),
        'bitfields16.bmp': info_bmp(16, bitfields=True),
        'bitfields32_v5.bmp': info_bmp(32, header=124, bitfields=True),
        'v4_8.bmp': info_bmp(8, header=108),
        'core8.bmp': core_bmp(8), 'core24.bmp': core_bmp(24), 'core4.bmp': core_bmp(4),
    }
    for name, data in files.items():
        if data is not None:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
