#!/usr/bin/env python3
"""Checks that merging test programs (KVR_UNITY) compiles every test source as its own program did.

Usage: tools/ci/compare_test_flags.py BEFORE_BUILD AFTER_BUILD

Reads each tree's compile_commands.json (the commands `ninja -t commands` runs), finds the sources
of every test program (a unity batch stands for the files it includes) and compares each source's
command between the trees without what names the object, its dependency file, the batch or the
folder the tree sits in. Prints the sources whose commands differ and exits 1 if any does.
"""
import json
import os
import re
import shlex
import sys

DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ", "-c"}
DROP = {"-MD", "-MMD"}


def tree_dirs(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_HOME_DIRECTORY:INTERNAL="):
                return line.split("=", 1)[1].strip(), os.path.abspath(build)
    sys.exit("%s: no CMakeCache.txt with the source folder" % build)


def unity_sources(path):
    with open(path) as f:
        return re.findall(r'^#include "([^"]+)"', f.read(), re.M)


def commands(build):
    """{source relative to the source tree: sorted list of normalised commands} of test programs."""
    source, build = tree_dirs(build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)

    def normal(word):
        return word.replace(build, "<build>").replace(source, "<src>")

    found = {}
    for entry in entries:
        words = entry.get("arguments") or shlex.split(entry["command"])
        output = entry.get("output") or (words[words.index("-o") + 1] if "-o" in words else "")
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
        if not target:
            continue
        file = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if "/Unity/unity_" in file:
            files = unity_sources(file)
        else:
            files = [file]
        files = [os.path.relpath(f, source) for f in files]
        if not any(f.startswith("tests/") for f in files) or target.group(1) == "kvr_test_pch":
            continue
        kept = []
        skip = False
        for word in words:
            if skip:
                skip = False
            elif word in DROP_WITH_VALUE:
                skip = True
            elif word in DROP or word == entry["file"] or os.path.normpath(os.path.join(entry["directory"], word)) == file:
                pass
            else:
                kept.append(normal(word))
        for f in files:
            found.setdefault(f, []).append(" ".join(kept))
    return {f: sorted(set(c)) for f, c in found.items()}


def main():
    before, after = commands(sys.argv[1]), commands(sys.argv[2])
    differ = 0
    for f in sorted(before):
        if f not in after:
            print("only before: %s" % f)
            differ += 1
        elif before[f] != after[f]:
            print("differs: %s\n  before: %s\n  after:  %s" % (f, "\n          ".join(before[f]),
                                                           "\n          ".join(after[f])))
            differ += 1
    for f in sorted(set(after) - set(before)):
        print("only after: %s" % f)
        differ += 1
    print("%d test sources compared, %d differ" % (len(before), differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
