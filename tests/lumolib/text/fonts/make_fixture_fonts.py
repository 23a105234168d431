#!/usr/bin/python3
"""Makes the small fonts the font tests need, with fontTools (Debian's
python3-fonttools):

  PendrelSymbol.ttf    glyphs reachable only through a (3,0) symbol cmap
  PendrelVariable.ttf  a variable font (weight axis) with three named styles
  PendrelCubic.otf     CFF outlines (cubic segments): "O" and "S"
  PendrelHollow.ttf    a face FreeType opens but loads no glyph of: no maxp table
  PendrelBitmap.ttf    bitmap strikes only (one 'sbix' strike at 20 px, no
                       outlines), as colour emoji fonts are

usage: make_fixture_fonts.py OUTPUT_DIR
"""
import io
import os
import struct
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.sbixGlyph import Glyph as SbixGlyph
from fontTools.ttLib.tables.sbixStrike import Strike as SbixStrike
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable


def box(width, height, inset=0):
    pen = TTGlyphPen(None)
    pen.moveTo((50 + inset, inset))
    pen.lineTo((50 + inset, height - inset))
    pen.qCurveTo((width // 2, height + 100), (width - 50 - inset, height - inset))
    pen.lineTo((width - 50 - inset, inset))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def base_font(family, style, glyphs, characters):
    fb = FontBuilder(1000, isTTF=True)
    order = [".notdef", "space"] + list(glyphs)
    fb.setupGlyphOrder(order)
    shapes = {".notdef": box(500, 700), "space": empty()}
    shapes.update(glyphs)
    fb.setupGlyf(shapes)
    fb.setupCharacterMap(characters)
    fb.setupHorizontalMetrics({name: (600, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style,
                       "psName": family.replace(" ", "") + "-" + style})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                yStrikeoutSize=50, yStrikeoutPosition=300)
    fb.setupPost(underlinePosition=-100, underlineThickness=50)
    return fb


def symbol_font(path):
    fb = base_font("Pendrel Symbol", "Regular", {"A": box(600, 700), "B": box(600, 500, 40)}, {0x41: "A"})
    # Only a Windows symbol map, in the private-use area as symbol fonts do.
    table = CmapSubtable.newSubtable(4)
    table.platformID, table.platEncID, table.language = 3, 0, 0
    table.cmap = {0xF020: "space", 0xF041: "A", 0xF042: "B"}
    fb.font["cmap"].tables = [table]
    fb.save(path)


def variable_font(path):
    fb = base_font("Pendrel Variable", "Regular", {"A": box(600, 700)}, {0x20: "space", 0x41: "A"})
    fb.setupFvar(axes=[("wght", 100, 400, 900, "Weight")],
                 instances=[dict(location=dict(wght=100), stylename="Thin",
                                 postscriptfontname="PendrelVariable-Thin"),
                            dict(location=dict(wght=400), stylename="Regular",
                                 postscriptfontname="PendrelVariable-Regular"),
                            dict(location=dict(wght=900), stylename="Black",
                                 postscriptfontname="PendrelVariable-Black")])
    fb.setupGvar({})
    fb.save(path)


def cubic_font(path):
    def ring(pen, cx, cy, rx, ry, clockwise):
        k = 0.5523
        pts = [(cx + rx, cy), (cx, cy + ry), (cx - rx, cy), (cx, cy - ry)]
        if clockwise:
            pts.reverse()
        pen.moveTo(pts[0])
        for i in range(4):
            a, b = pts[i], pts[(i + 1) % 4]
            c1 = (a[0] + k * (b[0] - cx if a[0] == cx else 0), a[1] + k * (b[1] - cy if a[1] == cy else 0))
            c2 = (b[0] + k * (a[0] - cx if b[0] == cx else 0), b[1] + k * (a[1] - cy if b[1] == cy else 0))
            pen.curveTo(c1, c2, b)
        pen.closePath()

    def glyph(draw):
        pen = T2CharStringPen(600, None)
        draw(pen)
        return pen.getCharString()

    def o(pen):
        ring(pen, 300, 350, 250, 350, False)
        ring(pen, 300, 350, 150, 250, True)

    def s_shape(pen):
        pen.moveTo((500, 600))
        pen.curveTo((400, 720), (80, 700), (100, 520))
        pen.curveTo((120, 380), (520, 360), (520, 180))
        pen.curveTo((520, -20), (120, -20), (60, 100))
        pen.lineTo((140, 140))
        pen.curveTo((200, 60), (440, 60), (430, 180))
        pen.curveTo((420, 300), (30, 320), (20, 520))
        pen.curveTo((10, 780), (470, 780), (570, 640))
        pen.closePath()

    order = [".notdef", "space", "O", "S"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x4F: "O", 0x53: "S"})
    strings = {".notdef": glyph(lambda p: None), "space": glyph(lambda p: None), "O": glyph(o), "S": glyph(s_shape)}
    fb.setupCFF("PendrelCubic-Regular", {"FullName": "Pendrel Cubic"}, strings, {})
    fb.setupHorizontalMetrics({name: (600, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Pendrel Cubic", "styleName": "Regular", "psName": "PendrelCubic-Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


def hollow_font(path):
    fb = base_font("Pendrel Hollow", "Regular", {"A": box(600, 700), "B": box(600, 500, 40)},
                   {0x20: "space", 0x41: "A", 0x42: "B"})
    data = io.BytesIO()
    fb.save(data)
    data.seek(0)
    data.name = path + " (in memory)"  # a lazy font compares its source's name on saving
    # Read lazily, so that the other tables are copied as they are and never
    # compiled again without the table they count glyphs by.
    font = TTFont(data, lazy=True)
    del font["maxp"]
    font.save(path, reorderTables=False)


def red_png(side):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + b"\xff\x00\x00\xff" * side for _ in range(side))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def bitmap_font(path):
    fb = base_font("Pendrel Bitmap", "Regular", {"A": box(600, 700)}, {0x20: "space", 0x41: "A"})
    sbix = newTable("sbix")
    sbix.version, sbix.flags = 1, 1
    strike = SbixStrike(ppem=20, resolution=72)
    for name in fb.font.getGlyphOrder():
        strike.glyphs[name] = SbixGlyph(glyphName=name, graphicType="png ", imageData=red_png(20),
                                        originOffsetX=0, originOffsetY=0)
    sbix.strikes = {20: strike}
    fb.font["sbix"] = sbix
    # Built with outlines, which FontBuilder needs, then kept without them.
    del fb.font["glyf"]
    del fb.font["loca"]
    fb.save(path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    symbol_font(os.path.join(out, "PendrelSymbol.ttf"))
    variable_font(os.path.join(out, "PendrelVariable.ttf"))
    cubic_font(os.path.join(out, "PendrelCubic.otf"))
    hollow_font(os.path.join(out, "PendrelHollow.ttf"))
    bitmap_font(os.path.join(out, "PendrelBitmap.ttf"))


if __name__ == "__main__":
    main()
