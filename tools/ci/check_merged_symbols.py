#!/usr/bin/env python3
"""Fails a merged test program whose libraries compete: run once the program links.

Usage: check_merged_symbols.py TARGET PROGRAMS INPUTS CACHE_DIR PROGRAM_FILE

A merged program (cmake/KvrTesting.cmake) links the union of the static libraries of the test
programs it replaces (PROGRAMS, ','-separated). That is the same program for each of them only if
no symbol gets a definition it did not have before: so no strong symbol may be defined in two of
its inputs, and none defined strong in one and weak in another (weak against weak is the inline
code every object carries). INPUTS, written by the configure run, lists the program's objects under
[objects] and every archive it links, transitively, under [archives]. The archives' symbol tables
are kept in CACHE_DIR between programs. On a hit the program file is removed, so that no test runs
it, and each competing symbol is reported on one line.
"""
import hashlib
import json
import os
import subprocess
import sys

STRONG = set("ABCDGRSTi")
WEAK = set("VWuvw")


def nm_definitions(paths):
    """{path: {symbol: (strong, member)}} of the external symbols the files define."""
    out = subprocess.run(["nm", "-A", "-P", "-g", "--defined-only"] + paths,
                         capture_output=True, text=True)
    found = {path: {} for path in paths}
    for line in out.stdout.splitlines():
        place, _, rest = line.rpartition(": ")
        fields = rest.split()
        if not place or len(fields) < 2:
            continue
        symbol, kind = fields[0], fields[1]
        if kind not in STRONG and kind not in WEAK:
            continue
        path, member = place, ""
        if place.endswith("]") and "[" in place:
            path, _, member = place[:-1].rpartition("[")
        defs = found.get(path)
        if defs is None:
            continue
        strong = kind in STRONG
        if symbol not in defs or (strong and not defs[symbol][0]):
            defs[symbol] = (strong, member)
    if out.returncode != 0 and not out.stdout:
        sys.exit("check_merged_symbols: nm failed: %s" % out.stderr.strip())
    return found


def archive_definitions(path, cache_dir):
    """An archive's definitions, read once per version of the archive."""
    stat = os.stat(path)
    version = [stat.st_mtime_ns, stat.st_size]
    cache = os.path.join(cache_dir, hashlib.sha1(path.encode()).hexdigest() + ".json")
    try:
        with open(cache) as f:
            kept = json.load(f)
        if kept["path"] == path and kept["version"] == version:
            return {s: tuple(d) for s, d in kept["defs"].items()}
    except (OSError, ValueError, KeyError):
        pass
    defs = nm_definitions([path])[path]
    os.makedirs(cache_dir, exist_ok=True)
    temporary = "%s.%d" % (cache, os.getpid())
    with open(temporary, "w") as f:
        json.dump({"path": path, "version": version, "defs": defs}, f)
    os.replace(temporary, cache)
    return defs


def read_inputs(path):
    sections = {"objects": [], "archives": []}
    current = None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections[line[1:-1]]
            elif line:
                current.append(line)
    return sections["objects"], list(dict.fromkeys(sections["archives"]))


def source_of(obj, symbol):
    """The source line that defines SYMBOL in OBJ (a unity batch holds several files), if known."""
    out = subprocess.run(["nm", "-l", "-g", "--defined-only", obj], capture_output=True, text=True)
    for line in out.stdout.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[2] == symbol:
            return fields[3]
    return ""


def demangle(symbol):
    out = subprocess.run(["c++filt", symbol], capture_output=True, text=True)
    return out.stdout.strip() or symbol


def main():
    target, programs, inputs, cache_dir, program_file = sys.argv[1:6]
    objects, archives = read_inputs(inputs)
    places = []  # (name, {symbol: (strong, member)})
    for obj, defs in nm_definitions(objects).items():
        places.append((obj, defs))
    for archive in archives:
        places.append((archive, archive_definitions(archive, cache_dir)))

    first = {}  # symbol -> (index of place, strong)
    hits = []
    for index, (name, defs) in enumerate(places):
        for symbol, (strong, member) in defs.items():
            seen = first.get(symbol)
            if seen is None:
                first[symbol] = (index, strong, member)
            elif strong or seen[1]:
                hits.append((symbol, seen, (index, strong, member)))

    if not hits:
        return 0

    def where(entry, symbol):
        index, strong, member = entry
        name = places[index][0]
        text = "%s(%s)" % (name, member) if member else name
        if not member:
            line = source_of(name, symbol)
            if line:
                text += " [%s]" % line
        return "%s (%s)" % (text, "strong" if strong else "weak")

    for symbol, a, b in hits[:20]:
        print("%s: %s is defined in %s and in %s: the libraries of %s compete in one program; "
              "keep the program that brings one of them apart (ALONE in its kvr_add_test)."
              % (target, demangle(symbol), where(a, symbol), where(b, symbol), programs.replace(",", ", ")),
              file=sys.stderr)
    if len(hits) > 20:
        print("%s: %d more competing symbols" % (target, len(hits) - 20), file=sys.stderr)
    try:
        os.remove(program_file)
    except OSError:
        pass
    return 1


if __name__ == "__main__":
    sys.exit(main())
