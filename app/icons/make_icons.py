#!/usr/bin/env python3
"""Draws the reader's icon: an open storybook under a star on a teal tile.

Writes MAINICON.ico (one 97 x 97 image, 32 bits per pixel, stored as a bitmap,
not PNG) and, with --png DIR, square PNGs for the desktop's icon theme.
Only the standard library is used, so the icon can be redrawn anywhere.
"""
import math
import pathlib
import struct
import sys
import zlib

HERE = pathlib.Path(__file__).resolve().parent
SAMPLES = 4  # per axis, for anti-aliasing


def rounded_rect(x, y, margin=0.04, radius=0.2):
    lo, hi = margin + radius, 1 - margin - radius
    dx = max(lo - x, 0, x - hi)
    dy = max(lo - y, 0, y - hi)
    return dx * dx + dy * dy <= radius * radius and margin <= x <= 1 - margin and margin <= y <= 1 - margin


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def star(cx, cy, r_out, r_in):
    pts = []
    for k in range(10):
        r = r_out if k % 2 == 0 else r_in
        a = -math.pi / 2 + k * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


LEFT_PAGE = [(0.15, 0.40), (0.49, 0.46), (0.49, 0.84), (0.15, 0.78)]
RIGHT_PAGE = [(1 - x, y) for x, y in LEFT_PAGE]
COVER = [(0.12, 0.43), (0.50, 0.50), (0.88, 0.43), (0.88, 0.82), (0.50, 0.89), (0.12, 0.82)]
STAR = star(0.5, 0.24, 0.13, 0.055)


def page_line(x, y):
    """Faint lines of text on both pages."""
    if abs(x - 0.5) < 0.05 or not (0.19 < x < 0.81):
        return False
    # The pages dip towards the spine; the lines follow them.
    base = y - (0.5 - abs(x - 0.5)) * (0.06 / 0.34) + 0.06
    return any(abs(base - (0.515 + k * 0.055)) < 0.008 for k in range(5))


def colour_at(x, y):
    """RGBA of one sample point, or None for transparent."""
    if not rounded_rect(x, y):
        return None
    if in_polygon(x, y, STAR):
        return (246, 196, 83, 255)
    if in_polygon(x, y, LEFT_PAGE) or in_polygon(x, y, RIGHT_PAGE):
        if abs(x - 0.5) < 0.012:
            return (176, 150, 110, 255)
        if page_line(x, y):
            return (196, 178, 146, 255)
        return (252, 246, 228, 255)
    if in_polygon(x, y, COVER):
        return (140, 62, 52, 255)
    t = y  # a gentle vertical gradient
    return (int(52 + 18 * t), int(118 + 26 * t), int(112 + 22 * t), 255)


def render(size):
    """Rows of (r, g, b, a) tuples, top row first, with premultiplied averaging."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 255
            a = acc[3] / n
            if acc[3]:
                row.append(tuple(round(acc[i] * 255 / acc[3]) for i in range(3)) + (round(a),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def ico_bytes(rows):
    size = len(rows)
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + bytes(mask)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def png_bytes(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + b"".join(bytes(px) for px in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    (HERE / "MAINICON.ico").write_bytes(ico_bytes(render(97)))
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        out = pathlib.Path(sys.argv[2])
        for size in (16, 24, 32, 48, 64, 128, 256):
            (out / f"{size}x{size}").mkdir(parents=True, exist_ok=True)
            (out / f"{size}x{size}" / "morrowick.png").write_bytes(png_bytes(render(size)))


if __name__ == "__main__":
    main()
