#!/usr/bin/env python3
"""Prints the output of each entry that failed in a ctest run's log, again, so that it shows at
the end of a long CI log whose middle a reader may only see in part.

Usage: tools/ci/failed_output.py LOG TREE [LINES]

LOG is what `ctest -j --output-on-failure` printed: a failed entry's output follows its status line
up to ctest's next line of its own (a start, a status, its summary); what ctest says of an entry
before running it (an executable not found, a failed fixture) follows the entry's start line. Each
failed entry's last LINES lines (default 60) are printed under a head naming TREE and the entry;
nothing when no entry failed. The bytes are passed through as they are.

An entry's output may hold lines shaped like ctest's own (a test of a CI script prints ctest logs),
so a line counts as ctest's only where ctest's would fit: a start of an entry not yet started, in
the width of the first start; a status of a started entry under its name, the next of the run's
count; the summary only as the last one after ctest's last other line.
"""
import re
import sys

START = re.compile(rb"^( +Start +\d+): (.*)$")
STATUS = re.compile(rb"^ *(\d+)/(\d+) Test +#(\d+): (.*)$")
SUMMARY = re.compile(rb"^\d+% tests passed, \d+ tests? failed out of \d+")
TIME = re.compile(rb"\d+\.\d+")
# Statuses ctest does not count as failures.
NOT_FAILED = {b"Passed", b"Skipped", b"Not Run (Disabled)"}
# A status a pass or fail regular expression spreads over lines (its list of expressions, one a
# line) ends within this many lines.
STATUS_LINES = 64


def split_time(text):
    """(status, True) when `text` ends with ctest's time ("  0.01 sec"), else (text, False)."""
    if not text.endswith(b" sec"):
        return text, False
    head, _, time = text[:-4].rstrip(b" ").rpartition(b" ")
    return (head, True) if TIME.fullmatch(time) else (text, False)


def clean_status(text):
    return b" ".join(text.replace(b"***", b" ").split())


def failed_outputs(lines):
    """(entry, status, output lines) of each failed entry, in the order of their status lines.
    `lines` are the log's lines without their line ends."""
    starts = {}  # entry number -> its start: (name, lines ctest printed before running it)
    width = None  # of the first start's "Start N"
    done, total = 0, None
    finished = set()
    found = []
    output = None  # the lines that follow ctest's last line of its own
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        start = START.match(line)
        if start and (width is None or len(start.group(1)) == width):
            number = int(start.group(1).split()[-1])
            if number not in starts:
                width = len(start.group(1))
                output = []
                starts[number] = (start.group(2), output)
                continue
        status = STATUS.match(line)
        if status and int(status.group(1)) == done + 1 and total in (None, int(status.group(2))):
            number = int(status.group(3))
            name = starts.get(number, (None,))[0]
            rest = status.group(4)
            if name is not None and number not in finished and rest.startswith(name + b" "):
                text, timed = split_time(rest[len(name) + 1:].lstrip(b"."))
                more = []
                while not timed and len(more) < STATUS_LINES and i + len(more) < len(lines):
                    more.append(lines[i + len(more)])
                    text_more, timed = split_time(more[-1])
                if timed:
                    if more:
                        text = b" ".join([text] + more[:-1] + [text_more])
                        i += len(more)
                    done, total = done + 1, int(status.group(2))
                    finished.add(number)
                    output = list(starts[number][1])
                    text = clean_status(text)
                    if text not in NOT_FAILED:
                        found.append((name, text, output))
                    continue
        if output is not None:
            output.append(line)
    # ctest's summary ends the last entry's output: the last such line after its last other line.
    if found and found[-1][2] is output:
        for at in range(len(output) - 1, -1, -1):
            if SUMMARY.match(output[at]):
                del output[at:]
                break
    # ctest ends each output with an empty line of its own.
    for _, _, output in found:
        while output and output[-1] == b"":
            output.pop()
    return found


def main(argv):
    usage = next(line for line in __doc__.splitlines() if line.startswith("Usage:"))
    if len(argv) not in (3, 4) or (len(argv) == 4 and not argv[3].isdigit()):
        print(usage, file=sys.stderr)
        return 2
    keep = int(argv[3]) if len(argv) == 4 else 60
    try:
        with open(argv[1], "rb") as f:
            lines = f.read().split(b"\n")
    except OSError as e:
        print(f"failed_output.py: cannot read {argv[1]}: {e.strerror}", file=sys.stderr)
        return 1
    if lines and lines[-1] == b"":
        lines.pop()
    out = sys.stdout.buffer
    tree = argv[2].encode(errors="surrogateescape")
    for name, status, output in failed_outputs(lines):
        out.write(b"== %s: %s (%s), its last %d of %d lines\n" % (tree, name, status, min(keep, len(output)), len(output)))
        for line in output[len(output) - min(keep, len(output)):]:
            out.write(line + b"\n")
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
