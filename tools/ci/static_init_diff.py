#!/usr/bin/env python3
"""Lists, per CTest entry, the static initialisers a merged test program runs that its own program
did not: the archive members with dynamic initialisation that the other files of the merged
program pull in.

Usage: tools/ci/static_init_diff.py BEFORE_BUILD AFTER_BUILD

BEFORE_BUILD is a tree whose entries run programs of their own (or the previous merging), AFTER_BUILD
one whose entries may share a program. A member counts as linked into a program when one of its
strong symbols is defined in the program (merged programs have no competing definitions: see
check_merged_symbols.py). Prints each extra member once with the entries that get it.
"""
import json
import os
import re
import subprocess
import sys
from collections import defaultdict

# Also when loaded by path rather than run.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nm_symbols import definitions  # noqa: E402


def entries(build):
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    found = {}
    for test in json.loads(shown.stdout)["tests"]:
        command = test.get("command", [])
        for i, word in enumerate(command):
            if word.endswith("kvr_gtest_shuffled.sh") and i + 1 < len(command):
                found[test["name"]] = command[i + 1]
    return found


def defined(path, cache={}):
    """The strong symbols PATH defines."""
    if path not in cache:
        cache[path] = {symbol for symbol, (strong, _) in definitions([path])[path].items() if strong}
    return cache[path]


def initialising_members(path):
    """The members of archive PATH that run code at start-up: those with an initialiser table
    (.init_array, with a priority or not, .ctors, .preinit_array). Their initialisers' names do not
    tell: one with a priority is named _GLOBAL__sub_I.00103_..., a constructor function anything."""
    out = subprocess.run(["objdump", "-h", path], capture_output=True, text=True)
    found = set()
    member = None
    for line in out.stdout.splitlines():
        head = re.match(r"^(\S+):\s+file format ", line)
        if head:
            member = head.group(1)
            continue
        fields = line.split()
        if member and len(fields) > 1 and fields[0].isdigit() and re.match(r"\.(init_array|ctors|preinit_array)", fields[1]):
            found.add(member)
    return found


def init_members(build):
    """{(archive relative to the tree, member): strong symbols} of members with dynamic init."""
    members = {}
    for root, _, files in os.walk(build):
        for f in files:
            if not f.endswith(".a"):
                continue
            path = os.path.join(root, f)
            syms = defaultdict(set)
            inits = initialising_members(path)
            for symbol, (strong, member) in definitions([path])[path].items():
                if strong:
                    syms[member].add(symbol)
            for member in inits:
                if syms[member]:
                    members[(os.path.relpath(path, build), member)] = syms[member]
    return members


def linked(program, members):
    have = defined(program)
    return {m for m, syms in members.items() if syms & have}


def main():
    before, after = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    members = init_members(after)
    old, new = entries(before), entries(after)
    extra = defaultdict(list)
    for name in sorted(new):
        if name not in old or not os.path.exists(new[name]) or not os.path.exists(old[name]):
            continue
        for member in sorted(linked(new[name], members) - linked(old[name], members)):
            extra[member].append(name)
    for (archive, member), names in sorted(extra.items()):
        print("%s(%s): %s" % (archive, member, " ".join(names)))
    print("%d archive members with static initialisers newly linked for some entry" % len(extra))


if __name__ == "__main__":
    main()
