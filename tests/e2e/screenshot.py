#!/usr/bin/env python3
"""Turns an X window dump (xwd) into a PNG and checks pixels of it loosely.

    screenshot.py DUMP PNG [X,Y=R,G,B ...]

Each check passes when every channel of the pixel at (X, Y) is within 24 of R, G, B. The PNG is written
whether the checks pass or not; the exit status is 0 when all pass, 1 otherwise (each failure is printed).
"""
import struct
import sys
import zlib

TOLERANCE = 24


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    colormap_entries = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth < 24:
        sys.exit(f"unsupported window dump: format {pixmap_format}, {bits_per_pixel} bits per pixel")
    offset = header_size + 12 * colormap_entries
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        row = bytearray()
        for x in range(width):
            chunk = line[x * step:(x + 1) * step]
            value = int.from_bytes(chunk, "little" if order == "<" else "big")
            row += bytes((value >> s) & 0xFF for s in shifts)
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    width, height, rows = read_xwd(sys.argv[1])
    write_png(sys.argv[2], width, height, rows)
    failed = False
    for check in sys.argv[3:]:
        where, colour = check.split("=")
        x, y = (int(v) for v in where.split(","))
        expected = [int(v) for v in colour.split(",")]
        seen = list(rows[y][3 * x:3 * x + 3]) if 0 <= x < width and 0 <= y < height else None
        if seen is None or any(abs(a - b) > TOLERANCE for a, b in zip(seen, expected)):
            print(f"pixel {x},{y} is {seen}, expected about {expected}")
            failed = True
    sys.exit(1 if failed else 0)


main()
