#!/usr/bin/env python3
"""same-pixels.py A.png B.png: exit 0 when both PNG files hold the same
picture (size and RGBA pixels), whatever their encoding (8-bit grey, RGB,
grey+alpha or RGBA, non-interlaced); else print the first difference, exit 1.
A decoder of its own, independent of the writers under test."""
import struct
import sys
import zlib


def decode(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        sys.exit(f"{path}: only 8-bit non-interlaced grey/RGB(A) pictures are compared")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        pixels = []
        for x in range(width):
            v = line[x * channels:(x + 1) * channels]
            if channels == 1:
                v = bytes([v[0]] * 3 + [255])
            elif channels == 2:
                v = bytes([v[0]] * 3 + [v[1]])
            elif channels == 3:
                v = bytes(v) + b"\xff"
            pixels.append(bytes(v))
        rows.append(pixels)
    return width, height, rows


a, b = decode(sys.argv[1]), decode(sys.argv[2])
if a[:2] != b[:2]:
    sys.exit(f"sizes differ: {a[0]}x{a[1]} and {b[0]}x{b[1]}")
for y in range(a[1]):
    for x in range(a[0]):
        if a[2][y][x] != b[2][y][x]:
            print(f"pixel ({x}, {y}) differs: {tuple(a[2][y][x])} and {tuple(b[2][y][x])}")
            sys.exit(1)
