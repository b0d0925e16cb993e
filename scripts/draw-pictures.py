#!/usr/bin/env python3
"""Draws the small button pictures of the main window as PNG files (src/ui/pictures/).

Each picture is pixel art on a light-grey background; the window makes the colour of the
bottom-left pixel transparent when it loads a picture. Run it again after changing a drawing.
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
}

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


def write_png(path, rows):
    height = len(rows)
    width = len(rows[0])
    raw = bytearray()
    for row in rows:
        assert len(row) == width, path
        raw.append(0)  # filter: none
        for ch in row:
            raw.extend(PALETTE[ch])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "ui", "pictures")
    for name, art in (("open.png", OPEN), ("refresh.png", REFRESH), ("start.png", START)):
        write_png(os.path.join(out, name), art.strip("\n").split("\n"))


if __name__ == "__main__":
    main()
