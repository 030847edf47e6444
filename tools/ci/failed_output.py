#!/usr/bin/env python3
"""Prints the output of each entry that failed in a ctest run's log, again, so that it shows at
the end of a long CI log whose middle a reader may only see in part.

Usage: tools/ci/failed_output.py LOG TREE [LINES]

LOG is what `ctest --output-on-failure` printed (with -j, the output of a failed entry follows its
status line up to the next status line). Each entry's last LINES lines (default 60) are printed
under a head naming TREE and the entry; nothing when no entry failed.
"""
import re
import sys

STATUS = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?)\s+[\d.]+ sec\s*$")
START = re.compile(r"^\s+Start\s+\d+: \S+\s*$")
END = re.compile(r"^(\d+% tests passed|The following tests FAILED:|Label Time Summary:|Total Test time)")


def failed_outputs(lines):
    """(entry, status, output lines) of each entry whose status is not Passed, in log order."""
    found, current = [], None
    for line in lines:
        line = line.rstrip("\n")
        status = STATUS.match(line)
        if status or START.match(line) or END.match(line):
            current = None
            if status and not status.group(2).startswith("Passed"):
                current = (status.group(1), status.group(2).lstrip("*"), [])
                found.append(current)
            continue
        if current is not None:
            current[2].append(line)
    return found


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    keep = int(argv[3]) if len(argv) == 4 else 60
    try:
        with open(argv[1], errors="replace") as f:
            lines = f.readlines()
    except OSError as e:
        print(f"failed_output.py: cannot read {argv[1]}: {e.strerror}", file=sys.stderr)
        return 1
    for name, status, output in failed_outputs(lines):
        print(f"== {argv[2]}: {name} ({status}), its last {min(keep, len(output))} of {len(output)} lines")
        for line in output[-keep:]:
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
