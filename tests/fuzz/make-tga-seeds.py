#!/usr/bin/env python3
"""Writes the seed corpus of the TGA fuzz target (corpus/tga_image): tiny
pictures of every image type and depth, each origin, run-length packets
across row ends, a footer with an extension area, and a few damaged ones.
Also puts a footerless TGA in the image reader's corpus and a GLB carrying
one in the model importer's. Run from anywhere; rewrites the files."""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 3, 2
# Rows top first, (r, g, b, a).
PIXELS = [(250, 10, 20, 255), (250, 10, 20, 255), (12, 200, 31, 128),
          (12, 200, 31, 128), (40, 60, 222, 0), (3, 4, 5, 255)]


def colour(p, bits, grey=False):
    r, g, b, a = p
    if grey:
        return bytes([r]) + (bytes([a]) if bits == 16 else b"")
    if bits in (15, 16):
        v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) | (0x8000 if bits == 16 and a >= 128 else 0)
        return struct.pack("<H", v)
    return bytes([b, g, r]) + (bytes([a]) if bits == 32 else b"")


def rle(items):
    out, i = b"", 0
    while i < len(items):
        run = 1
        while i + run < len(items) and run < 128 and items[i + run] == items[i]:
            run += 1
        if run > 1:
            out += bytes([0x80 | (run - 1)]) + items[i]
            i += run
            continue
        raw = 1
        while i + raw < len(items) and raw < 128 and not (
                i + raw + 1 < len(items) and items[i + raw] == items[i + raw + 1]):
            raw += 1
        out += bytes([raw - 1]) + b"".join(items[i:i + raw])
        i += raw
    return out


def tga(kind, depth, alpha_bits=0, entry=24, origin=0, footer=False, attributes=None):
    mapped, grey = kind & 7 == 1, kind & 7 == 3
    palette = sorted(set(PIXELS)) if mapped else []
    head = struct.pack("<BBBHHBHHHHBB", 0, 1 if mapped else 0, kind, 0, len(palette),
                       entry if mapped else 0, 0, 0, W, H, depth, alpha_bits | origin << 4)
    body = b"".join(colour(p, entry) for p in palette)
    items = []
    for row in range(H):
        y = row if origin & 2 else H - 1 - row
        for col in range(W):
            x = W - 1 - col if origin & 1 else col
            p = PIXELS[y * W + x]
            if mapped:
                i = palette.index(p)
                items.append(bytes([i]) if depth == 8 else struct.pack("<H", i))
            else:
                items.append(colour(p, depth, grey))
    data = rle(items) if kind & 8 else b"".join(items)
    out = head + body + data
    if footer or attributes is not None:
        ext = 0
        if attributes is not None:
            ext = len(out)
            area = bytearray(495)
            area[0:2] = struct.pack("<H", 495)
            area[494] = attributes
            out += bytes(area)
        out += struct.pack("<II", ext, 0) + b"TRUEVISION-XFILE.\0"
    return out


SEEDS = {
    "t2-24": tga(2, 24), "t2-32-alpha": tga(2, 32, 8), "t2-16-alpha": tga(2, 16, 1), "t2-15": tga(2, 15),
    "t2-32-top-right": tga(2, 32, 8, origin=3), "t2-24-footer": tga(2, 24, footer=True),
    "t2-32-premultiplied": tga(2, 32, 8, attributes=4), "t3-8": tga(3, 8), "t3-16": tga(3, 16, 8),
    "t1-8-24": tga(1, 8), "t1-16-32": tga(1, 16, 8, entry=32), "t1-8-15": tga(1, 8, entry=15),
    "t10-24": tga(10, 24), "t10-32-top": tga(10, 32, 8, origin=2), "t10-16": tga(10, 16, 1),
    "t11-8": tga(11, 8), "t11-16": tga(11, 16, 8), "t9-8": tga(9, 8), "t9-16-32": tga(9, 16, 8, entry=32),
}
DAMAGED = {
    "bad-run-past-end": tga(10, 24)[:18] + b"\xff" + b"\x01\x02\x03",
    "bad-short": tga(2, 24)[:-1],
    "bad-index": tga(1, 8)[:-1] + b"\xc8",
    "bad-type": b"\x00\x00\x20" + tga(2, 24)[3:],
}


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def glb_with_tga(picture):
    """A square whose base colour map is a TGA the GLB carries."""
    floats = [-1, -1, 0, 1, -1, 0, 1, 1, 0] + [0, 0, 1] * 3 + [0, 1, 1, 1, 1, 0]
    geometry = struct.pack("<%df" % len(floats), *floats)
    buffer = geometry + picture
    buffer += b"\0" * (-len(buffer) % 4)
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2},
                                       "material": 0}]}],
           "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
           "textures": [{"source": 0}], "images": [{"bufferView": 3, "mimeType": "image/x-tga"}],
           "buffers": [{"byteLength": len(buffer)}],
           "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                           {"buffer": 0, "byteOffset": 36, "byteLength": 36},
                           {"buffer": 0, "byteOffset": 72, "byteLength": 24},
                           {"buffer": 0, "byteOffset": 96, "byteLength": len(picture)}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                          "min": [-1, -1, 0], "max": [1, 1, 0]},
                         {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
                         {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC2"}]}
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    body = struct.pack("<I", len(text)) + b"JSON" + text + struct.pack("<I", len(buffer)) + b"BIN\0" + buffer
    return b"glTF" + struct.pack("<II", 2, 12 + len(body)) + body


if __name__ == "__main__":
    corpus = os.path.join(HERE, "corpus")
    for name, data in {**SEEDS, **DAMAGED}.items():
        write(os.path.join(corpus, "tga_image"), name, data)
    write(os.path.join(corpus, "image_asset"), "rle32-footerless.tga", SEEDS["t10-32-top"])
    write(os.path.join(corpus, "image_asset"), "truecolour24-cursor-like.tga", SEEDS["t2-24"])
    # The model importer's first byte picks the reader: 0x11 reads GLB.
    write(os.path.join(corpus, "model3d_import"), "glb-embedded-tga", b"\x11" + glb_with_tga(SEEDS["t10-32-top"]))
