#!/usr/bin/env python3
"""Fails when a source file of src/ includes a header of a library it may not use.

The allowed uses come from src/layers.txt; "Qt" there allows Qt headers (<Q...>, <Qt...>).
Usage: layers_check.py REPO   or   layers_check.py --self-test"""
import pathlib
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"Q[A-Za-z]*(/|$)")


def read_table(path):
    allowed = {}
    for raw in path.read_text().splitlines():
        line = raw.split("#", 1)[0].strip()
        if line:
            name, _, uses = line.partition(":")
            allowed[name.strip()] = set(uses.split()) | {name.strip()}
    return allowed


def violations(root):
    src = root / "src"
    allowed = read_table(src / "layers.txt")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc", ".cpp"):
            continue
        where = path.relative_to(root)
        library = path.relative_to(src).parts[0]
        if library not in allowed:
            problems.append(f"{where}: '{library}' is not in src/layers.txt")
            continue
        for number, text in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(text)
            if not m:
                continue
            kind, header = m.groups()
            first = header.split("/", 1)[0]
            if kind == '"' and "/" in header and first in allowed and first not in allowed[library]:
                problems.append(f"{where}:{number}: {library} may not include {header}")
            elif kind == "<" and QT_HEADER.match(header) and "Qt" not in allowed[library]:
                problems.append(f"{where}:{number}: {library} may not include Qt ({header})")
    return problems


def self_test():
    cases = [  # (file, line, expected number of violations)
        ("frame/a.cc", '#include "platform/x.h"', 0),
        ("frame/a.cc", '#include "net/ftp.h"', 1),
        ("frame/a.h", "#include <QString>", 1),
        ("ui/a.cc", "#include <QString>", 0),
        ("ui/a.cc", '#include "net/ftp.h"', 1),
        ("frame/a.cc", '#include "local.h"', 0),
        ("odd/a.cc", "", 1),
    ]
    failed = 0
    for file, line, expected in cases:
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            (root / "src").mkdir()
            (root / "src/layers.txt").write_text(
                "platform:\nframe: platform\nnet: platform\nui: frame platform Qt\n")
            (root / "src" / file).parent.mkdir(parents=True, exist_ok=True)
            (root / "src" / file).write_text(line + "\n")
            got = violations(root)
            if len(got) != expected:
                failed += 1
                print(f"FAIL {file}: {line!r}: expected {expected}, got {got}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    problems = violations(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve())
    for p in problems:
        print(p)
    print(f"{len(problems)} layer violations" if problems else "layers: no violation")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
