#!/usr/bin/env python3
"""Draws the program's pictures: the cog-wheel icon (mainicon.ico, 32 x 32, 16 colours, with a
transparency mask) and the Open button's glyphs (bitbtn1.bmp, 32 x 16, 16 colours: the enabled
and the greyed 16 x 16 page of text with yellow rays; olive, the bottom-left pixel, is drawn
transparent). Run by hand after changing a picture; the build uses the files it writes."""

import math
import os
import struct

# The 16-colour palette of the system, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, OLIVE, SILVER, GREY, YELLOW, WHITE, NAVY = 0, 3, 7, 8, 11, 15, 4
CLEAR = None  # a transparent icon pixel


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def pack_4bit_rows(pixels):
    """Rows bottom-up, two pixels a byte, each row padded to 4 bytes."""
    out = bytearray()
    for row in reversed(pixels):
        packed = bytearray()
        for i in range(0, len(row), 2):
            packed.append((row[i] << 4) | (row[i + 1] if i + 1 < len(row) else 0))
        while len(packed) % 4:
            packed.append(0)
        out += packed
    return bytes(out)


def pack_mask_rows(mask):
    """The AND mask: 1 bit a pixel, set where transparent; rows bottom-up, padded to 4 bytes."""
    out = bytearray()
    for row in reversed(mask):
        bits = 0
        for x, clear in enumerate(row):
            if clear:
                bits |= 1 << (len(row) - 1 - x)
        packed = bits.to_bytes((len(row) + 7) // 8, "big")
        out += packed + b"\0" * (-len(packed) % 4)
    return bytes(out)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size, 0, 0, 16, 0)


# --- The icon: a grey cog wheel -------------------------------------------------------------

def cog_wheel(size=32, teeth=8):
    centre = (size - 1) / 2
    body, tip, hole, tooth_half_width = 11.0, 15.2, 4.0, 2.4

    def inside(x, y):
        dx, dy = x - centre, y - centre
        r = math.hypot(dx, dy)
        if r < hole or r > tip:
            return False
        if r <= body:
            return True
        # Square teeth: the same width in pixels at every radius.
        phase = (math.atan2(dy, dx) / (2 * math.pi) * teeth) % 1.0
        sector_length = 2 * math.pi * r / teeth
        return abs(phase - 0.5) * sector_length < tooth_half_width

    grid = [[inside(x, y) for x in range(size)] for y in range(size)]
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            if not grid[y][x]:
                row.append(CLEAR)
                continue

            def solid(px, py):
                return 0 <= px < size and 0 <= py < size and grid[py][px]

            dx, dy = x - centre, y - centre
            near_hole = hole <= math.hypot(dx, dy) < hole + 1.2
            if not solid(x + 1, y) or not solid(x, y + 1):
                # lower-right edges: the shadow side (the hole's upper-left rim too)
                row.append(WHITE if near_hole else GREY)
            elif not solid(x - 1, y) or not solid(x, y - 1):
                row.append(GREY if near_hole else WHITE)
            elif not solid(x + 2, y) or not solid(x, y + 2):
                row.append(SILVER if near_hole else GREY)
            elif abs(math.hypot(dx, dy) - 7.0) < 0.6:
                row.append(GREY)  # the hub's ring
            else:
                row.append(SILVER)
        pixels.append(row)
    return pixels


def write_icon(path, pixels):
    size = len(pixels)
    colours = [[BLACK if p is CLEAR else p for p in row] for row in pixels]
    mask = [[p is CLEAR for p in row] for row in pixels]
    xor = pack_4bit_rows(colours)
    and_mask = pack_mask_rows(mask)
    image = info_header(size, size * 2, len(xor) + len(and_mask)) + palette_bytes() + xor + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


# --- The Open button's glyphs: a page of text with yellow rays ------------------------------

PAGE = [
    # 16 x 16; '.' olive (transparent), 'k' black, 'w' white, 't' navy text, 'y' yellow ray
    "..y.....y.....y.",
    "...y....y....y..",
    "....kkkkkkk.y...",
    "yy..kwwwwwkk....",
    "....kwttwwkwk...",
    "....kwwwwwkkkk..",
    "..y.kwtttwwwwk..",
    ".y..kwwwwwwwwk.y",
    "....kwttttwwwky.",
    "....kwwwwwwwwk..",
    "....kwtttttwwk..",
    "....kwwwwwwwwk..",
    "....kwttwwwwwk..",
    "....kwwwwwwwwk..",
    "....kkkkkkkkkk..",
    "................",
]
ENABLED = {".": OLIVE, "k": BLACK, "w": WHITE, "t": NAVY, "y": YELLOW}
# The greyed glyph: the page's lines and rays in grey, the paper in silver, a white relief.
GREYED = {".": OLIVE, "k": GREY, "w": SILVER, "t": GREY, "y": GREY}


def glyph(colours, relief=False):
    rows = [[colours[c] for c in line] for line in PAGE]
    if relief:
        for y in range(15, -1, -1):
            for x in range(15, -1, -1):
                dark = PAGE[y][x] in "kty"
                if dark and x + 1 < 16 and y + 1 < 16 and PAGE[y + 1][x + 1] == ".":
                    rows[y + 1][x + 1] = WHITE
    return rows


def write_bitmap(path, pixels):
    height, width = len(pixels), len(pixels[0])
    bits = pack_4bit_rows(pixels)
    header = info_header(width, height, len(bits)) + palette_bytes()
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(bits), 0, 0, 14 + len(header))
    with open(path, "wb") as f:
        f.write(file_header + header + bits)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_icon(os.path.join(here, "mainicon.ico"), cog_wheel())
    enabled, greyed = glyph(ENABLED), glyph(GREYED, relief=True)
    assert enabled[15][0] == OLIVE, "the bottom-left pixel names the transparent colour"
    write_bitmap(os.path.join(here, "bitbtn1.bmp"), [a + b for a, b in zip(enabled, greyed)])


if __name__ == "__main__":
    main()
