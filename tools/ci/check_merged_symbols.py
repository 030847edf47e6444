#!/usr/bin/env python3
"""Fails a merged test program whose libraries compete: run once the program links.

Usage: check_merged_symbols.py INPUTS CACHE_DIR

A merged program (cmake/KvrTesting.cmake) links the union of the static libraries of the test
programs it replaces. That is the same program for each of them only if no symbol gets a
definition it did not have before: so no strong symbol may be defined in two of its inputs, and
none defined strong in one and weak in another (weak against weak is the inline code every object
carries). INPUTS, written by the configure run, names the program and its file ([program]), the
build tree ([build]), the programs it replaces with their files ([merged], "name=file:file"), its
objects ([objects]) and every archive it links, transitively ([archives]). The archives' symbol
tables are kept in CACHE_DIR between programs. On a hit the program file is removed, so that no
test runs it, and each competing symbol is reported on one line.
"""
import hashlib
import json
import os
import subprocess
import sys

from nm_symbols import definitions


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
    defs = definitions([path])[path]
    os.makedirs(cache_dir, exist_ok=True)
    temporary = "%s.%d" % (cache, os.getpid())
    with open(temporary, "w") as f:
        json.dump({"path": path, "version": version, "defs": defs}, f)
    os.replace(temporary, cache)
    return defs


def read_inputs(path):
    sections = {}
    current = None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], [])
            elif line:
                current.append(line)
    return sections


def source_of(obj, symbol):
    """The source line that defines SYMBOL in OBJ (a unity batch holds several files), if known."""
    out = subprocess.run(["nm", "-l", "-g", "--defined-only", obj], capture_output=True, text=True)
    for line in out.stdout.splitlines():
        # "VALUE KIND SYMBOL\tFILE:LINE": the file's path may hold spaces and ':'.
        head, tab, place = line.partition("\t")
        fields = head.split()
        if tab and len(fields) == 3 and fields[2] == symbol:
            return place
    return ""


def demangle(symbol):
    out = subprocess.run(["c++filt", symbol], capture_output=True, text=True)
    return out.stdout.strip() or symbol


def main():
    inputs, cache_dir = sys.argv[1:3]
    sections = read_inputs(inputs)
    target, program_file = sections["program"]
    build = sections["build"][0]
    merged = dict(line.split("=", 1) for line in sections["merged"])
    places = list(definitions(sections["objects"]).items())
    for archive in dict.fromkeys(sections["archives"]):
        places.append((archive, archive_definitions(archive, cache_dir)))

    first = {}  # symbol -> (index of its first place, strong, member)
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
        """The place of a definition, and the merged program whose file it is, if one."""
        index, strong, member = entry
        name = places[index][0]
        text = os.path.relpath(name, build) + ("(%s)" % member if member else "")
        owner = ""
        if not member:
            line = source_of(name, symbol)
            path, _, number = line.rpartition(":")
            for program, files in merged.items():
                for f in files.split(":"):
                    if path.endswith("/" + f):
                        text, owner = "%s:%s" % (f, number), program
        return "%s (%s)" % (text, ", ".join(filter(None, [owner, "strong" if strong else "weak"]))), owner

    for symbol, a, b in hits[:20]:
        (place_a, owner_a), (place_b, owner_b) = where(a, symbol), where(b, symbol)
        apart = owner_a or owner_b or "the program that needs one of them"
        print("%s: %s is defined in %s and in %s: merging %s would change which one runs; keep %s apart "
              "(ALONE in its kvr_add_test)." % (target, demangle(symbol), place_a, place_b, ", ".join(merged),
                                               apart), file=sys.stderr)
    if len(hits) > 20:
        print("%s: %d more competing symbols" % (target, len(hits) - 20), file=sys.stderr)
    try:
        os.remove(program_file)
    except OSError:
        pass
    return 1


if __name__ == "__main__":
    sys.exit(main())
