#!/usr/bin/env python3
"""Checks every include under src/ against the table of layers in src/layers.txt.

    tests/layering/check_layers.py [--allow-loop FOLDER/A,B ...] [--document FILE] [--map FILE]
                                   ROOT

ROOT is the repository (src/ and tests/support/ under it). Each fault is one sentence on standard
output, and the status is then 1:
  - an include of a folder the table does not let the file's folder use
    ("src/text/x.cpp includes analysis/y.h: text may use only text"); a test's include of a
    support/ header counts with the includes of that header (one level down);
  - a loop between files of one folder, a file being a header and its source together
    ("src/run/a.cpp includes run/b.h, src/run/b.cpp includes run/a.h: a loop inside run");
  - a folder under src/ missing from the table, or a line naming a folder not above it;
  - with --document, a copy of the table in FILE (indented lines "folder: used...", then two
    blanks before any words about the folder) that differs from it;
  - with --map, a file under src/ that FILE does not name: a file is named by its name without
    the extension, less "_test" for a test and less "_posix" or "_windows" for a platform side
    of a header ("src/analysis/x.cpp is not named in ARCHITECTURE.md").
A loop named with --allow-loop (the folder and its files' names, e.g. text/file_channel,replacement)
is reported as a note and does not fail the check.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def read_table(path):
    """The table's folders in order, each with the folders it uses besides itself."""
    table = {}
    faults = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, uses = line.partition(":")
        name = name.strip()
        uses = uses.split()
        for used in uses:
            if used not in table:
                faults.append(f"src/layers.txt, line {number}: {name} uses {used}, "
                              f"which is not on a line above it")
        table[name] = uses
    return table, faults


def includes_of(path):
    return INCLUDE.findall(path.read_text(errors="replace"))


def folder_of(header):
    return header.split("/", 1)[0] if "/" in header else ""


def stem_of(path):
    return path.name.rsplit(".", 1)[0]


def upward_includes(root, table):
    faults = []
    support = root / "tests"
    for folder, uses in table.items():
        allowed = {folder, *uses}
        spoken = ", ".join([folder, *uses])
        for source in sorted((root / "src" / folder).glob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            is_test = source.name.endswith("_test.cpp")
            shown = source.relative_to(root)
            for header in includes_of(source):
                reached = [(header, "")]
                if is_test and folder_of(header) == "support" and (support / header).exists():
                    reached = [(header, "")] + [
                        (inner, f", which includes {inner}")
                        for inner in includes_of(support / header)
                        if folder_of(inner) != "support"]
                for included, via in reached:
                    used = folder_of(included)
                    if used in allowed or (is_test and used == "support"):
                        continue
                    said = f"{header}{via}" if via else header
                    faults.append(f"{shown} includes {said}: {folder} may use only {spoken}")
    return faults


def find_loops(root, folder):
    """Each loop between the files of one folder, as the list of (file, header) steps around it."""
    edges = {}
    for source in sorted((root / "src" / folder).glob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        for header in includes_of(source):
            if folder_of(header) != folder:
                continue
            target = stem_of(Path(header))
            if target != stem_of(source):
                edges.setdefault(stem_of(source), []).append((target, source, header))
    # Strongly connected parts (Tarjan); each part of two or more files holds a loop.
    index, low, stack, on_stack, parts = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target, _, _ in edges.get(node, []):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.add(member)
                if member == node:
                    break
            if len(part) > 1:
                parts.append(part)

    for node in sorted(edges):
        if node not in index:
            visit(node)
    loops = []
    for part in parts:
        # One way round the part, from its first file by name, inside the part only.
        start = min(part)
        path, seen, node = [], set(), start
        while node not in seen:
            seen.add(node)
            step = next(e for e in sorted(edges[node], key=lambda e: e[0]) if e[0] in part)
            path.append(step)
            node = step[0]
        first = next(i for i, step in enumerate(path) if stem_of(step[1]) == node)
        loops.append((sorted(part), path[first:]))
    return loops


def loop_faults(root, table, allowed):
    faults, notes = [], []
    for folder in table:
        for files, steps in find_loops(root, folder):
            said = ", ".join(f"{source.relative_to(root)} includes {header}"
                             for _, source, header in steps)
            sentence = f"{said}: a loop inside {folder}"
            if len(files) > len(steps):
                sentence += f" (the files {', '.join(files)} all lie on loops)"
            if f"{folder}/{','.join(files)}" in allowed:
                notes.append(f"note (allowed for now): {sentence}")
            else:
                faults.append(sentence)
    return faults, notes


SHOWN = re.compile(r"^ {4}([a-z]+):((?: [a-z]+)*)(?: {2,}.*)?$")


def document_faults(document, table):
    shown = {}
    for line in document.read_text().splitlines():
        if match := SHOWN.match(line):
            shown[match[1]] = match[2].split()
    if shown == table:
        return []
    def said(rows):
        return "; ".join(f"{name}: {' '.join(uses)}".strip() for name, uses in rows.items())

    return [f"{document.name} shows the layers as {said(shown) or 'nothing'}; "
            f"src/layers.txt says {said(table)}"]


SIDE = re.compile(r"^(.*)_(posix|windows)$")


def named_as(source):
    """The name a map must use for a file under src/."""
    stem = stem_of(source)
    if stem.endswith("_test"):
        stem = stem[: -len("_test")]
    side = SIDE.match(stem)
    if side and (source.parent / f"{side[1]}.h").exists():
        stem = side[1]
    return stem


def map_faults(root, document):
    words = set(re.findall(r"[A-Za-z0-9_]+", (root / document).read_text()))
    faults = []
    for source in sorted((root / "src").rglob("*")):
        if source.is_file() and named_as(source) not in words:
            faults.append(f"{source.relative_to(root)} is not named in {document}")
    return faults


def main(arguments):
    allowed, documents, maps = set(), [], []
    while len(arguments) >= 2 and arguments[0] in ("--allow-loop", "--document", "--map"):
        if arguments[0] == "--document":
            documents.append(arguments[1])
        elif arguments[0] == "--map":
            maps.append(arguments[1])
        else:
            folder, _, files = arguments[1].partition("/")
            allowed.add(f"{folder}/{','.join(sorted(files.split(',')))}")
        arguments = arguments[2:]
    if len(arguments) != 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    root = Path(arguments[0])
    table, faults = read_table(root / "src" / "layers.txt")
    for folder in sorted(p.name for p in (root / "src").iterdir() if p.is_dir()):
        if folder not in table:
            faults.append(f"src/{folder} is not in src/layers.txt: say which folders it uses")
    faults += upward_includes(root, table)
    for document in documents:
        faults += document_faults(root / document, table)
    for document in maps:
        faults += map_faults(root, document)
    more, notes = loop_faults(root, table, allowed)
    faults += more
    for line in notes + faults:
        print(line)
    if faults:
        print(f"layering: {len(faults)} fault(s); the layers are in src/layers.txt")
        return 1
    print(f"layering: {len(table)} folders, every include follows src/layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
