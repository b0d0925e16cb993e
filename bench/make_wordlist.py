#!/usr/bin/python3
"""Builds the benchmark word list from the dictionaries of Debian's dictionary packages.

Every entry of the hunspell dictionaries (with their "/" flags) and the plain word lists is taken
as bytes, in a fixed pseudo-random mix of letter case, duplicates, and CR LF or LF line ends, until
the list has the number of lines asked for. The same arguments always give the same file.
"""
import random
import sys

SOURCES = [
    "/usr/share/hunspell/nb_NO.dic",
    "/usr/share/hunspell/nn_NO.dic",
    "/usr/share/hunspell/en_US.dic",
    "/usr/share/hunspell/de_DE.dic",
    "/usr/share/dict/bokmaal",
    "/usr/share/dict/nynorsk",
    "/usr/share/dict/american-english",
]


def entries():
    for path in SOURCES:
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        if path.endswith(".dic") and lines and lines[0].strip().isdigit():
            lines = lines[1:]  # the entry count
        for line in lines:
            line = line.rstrip(b"\r")
            if line:
                yield line


def main():
    out_path, wanted = sys.argv[1], int(sys.argv[2])
    rnd = random.Random(5_000_000)
    words = list(entries())
    written = 0
    with open(out_path, "wb", buffering=1 << 20) as out:
        while written < wanted:
            for word in words:
                r = rnd.random()
                if r < 0.15:
                    word = word.upper()
                elif r < 0.30:
                    word = word[:1].upper() + word[1:]
                if b"/" not in word and rnd.random() < 0.2:
                    word += b"/" + bytes(rnd.choice(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(3))
                end = b"\r\n" if rnd.random() < 0.7 else b"\n"
                repeat = 2 if rnd.random() < 0.05 else 1
                for _ in range(repeat):
                    out.write(word + end)
                    written += 1
                if written >= wanted:
                    break
    print(f"{out_path}: {written} lines", file=sys.stderr)


if __name__ == "__main__":
    main()
