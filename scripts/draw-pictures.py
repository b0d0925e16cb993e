#!/usr/bin/env python3
"""Draws the small button pictures of the main window as PNG files (src/ui/pictures/), and the
program's icon for the desktop's icon theme (packaging/icons/hicolor/).

Each button picture is pixel art on a light-grey background; the window makes the colour of the
bottom-left pixel transparent when it loads a picture. The icon is the same kind of pixel art, its
background stored as transparent, and is scaled up pixel by pixel for the larger sizes. Run it
again after changing a drawing.
"""
import os
import struct
import zlib

PALETTE = {
    ".": (192, 192, 192),  # background, made transparent by the window
    "k": (0, 0, 0),
    "y": (255, 255, 0),
    "o": (192, 160, 0),
    "w": (255, 255, 255),
    "b": (0, 0, 255),
    "n": (0, 0, 128),
    "g": (0, 192, 0),
    "d": (0, 96, 0),
    "l": (128, 255, 128),
    "s": (128, 128, 128),
}

# The icon: a word list (a sheet with lines of text) turned into a stack of numbered records.
ICON = """
................
.kkkkkkkk.......
.kwwwwwwkk......
.kwnnnwwksk.....
.kwwwwwwkkkk....
.kwnnnnnwwwk....
.kwwwwwwwwwk....
.kwnnnwwwwwk....
.kwwwwwkkkkkkkkk
.kwnnnnkyyyyyyok
.kwwwwwkkkkkkkkk
.kwnnwwkyyyyyyok
.kwwwwwkkkkkkkkk
.kkkkkkkyyyyyyok
.......kkkkkkkkk
................
"""

ICON_SIZES = (16, 32, 48, 64, 128, 256)

OPEN = """
................
.........kkk....
........k...k...
...........kkkkk
.kkkk.......kkk.
kyyyyk.......k..
kywyyykkkkkkk...
kyyyyyyyyyyyk...
kywyykkkkkkkkkkk
kyyykoooooooook.
kywkoooooooook..
kykoooooooook...
kkoooooooook....
kkkkkkkkkkk.....
................
................
"""

REFRESH = """
................
......nnnnn.....
....nnbbbbbnn...
...nbbnnnnnbbn..
..nbn......nbbn.
..nn........nbn.
............nbn.
..nn......nbbbbn
.nbbn......nbbn.
nbbbbn......nn..
.nbn............
.nbn........nn..
..nbn......nbn..
...nbbnnnnnbbn..
....nnbbbbbnn...
......nnnnn.....
"""


START = """
..dddd..
.dgggld.
dgglllgd
dggllggd
dgggggdd
dggggggd
.dgggdd.
..dddd..
"""


def write_png(path, rows, transparent=False):
    """Writes the rows as an RGB picture; with transparent, as RGBA with "." fully transparent."""
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        assert len(row) == width, path
        raw.append(0)  # filter: none
        for ch in row:
            raw.extend(PALETTE[ch])
            if transparent:
                raw.append(0 if ch == "." else 255)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if transparent else 2  # 8-bit RGBA or RGB
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def scaled(rows, factor):
    """Each pixel becomes a factor x factor block, so that the larger icons stay sharp."""
    return ["".join(ch * factor for ch in row) for row in rows for _ in range(factor)]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = os.path.join(root, "src", "ui", "pictures")
    for name, art in (("open.png", OPEN), ("refresh.png", REFRESH), ("start.png", START)):
        write_png(os.path.join(out, name), art.strip("\n").split("\n"))
    icon = ICON.strip("\n").split("\n")
    for size in ICON_SIZES:
        folder = os.path.join(root, "packaging", "icons", "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "duduved.png"), scaled(icon, size // len(icon)), True)


if __name__ == "__main__":
    main()
