#!/usr/bin/env python3
"""Estimated wall time of a tree's tests on P processors with J at once, from one run of
tools/ci/test_cpu.py (each entry's processor and wall time) and the tree's CTest listing (the
order and COST CTest starts entries in, RUN_SERIAL).

Usage: tools/ci/ci_estimate.py BUILD_DIR TIMES_FILE [-p 2] [-j 4]

Model: an entry runs for its measured wall time when it gets the processor share it had then
(processor time / wall time); when the running entries together ask for more than P processors,
each gets P / (their sum) of its share and takes that much longer. Entries start in order of
COST (higher first), then in listing order, J at once; RUN_SERIAL entries run alone after the
others. Entries measured under load have a longer wall time and a smaller share than alone, so
the estimate is high for those that wait on real time and about right for the rest.
"""
import argparse
import json
import subprocess


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("times")
    parser.add_argument("-p", type=float, default=2.0)
    parser.add_argument("-j", type=int, default=4)
    args = parser.parse_args()
    measured = {}
    for line in open(args.times):
        parts = line.split(None, 3)
        if len(parts) == 4 and parts[2] in ("passed", "failed", "timeout"):
            measured[parts[3].strip()] = (float(parts[0]), max(float(parts[1]), 0.01))
    listing = json.loads(subprocess.run(["ctest", "--show-only=json-v1"], cwd=args.build, check=True,
                                        capture_output=True, text=True).stdout)
    queue, serial = [], []
    for index, test in enumerate(listing["tests"]):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if test["name"] not in measured:
            continue
        entry = (-float(props.get("COST", 0)), index, test["name"])
        (serial if props.get("RUN_SERIAL") else queue).append(entry)
    queue.sort()
    serial.sort()
    cpu_sum = sum(measured[e[2]][0] for e in queue + serial)

    def simulate(entries, jobs):
        now, dt = 0.0, 0.25
        pending = [e[2] for e in entries]
        running = {}  # name -> progress (0..1)
        while pending or running:
            while pending and len(running) < jobs:
                running[pending.pop(0)] = 0.0
            demand = sum(measured[n][0] / measured[n][1] for n in running)
            scale = min(1.0, args.p / demand) if demand > 0 else 1.0
            for n in list(running):
                running[n] += scale * dt / measured[n][1]
                if running[n] >= 1.0:
                    del running[n]
            now += dt
        return now

    wall = simulate(queue, args.j) + simulate(serial, 1)
    print("%d entries, %.0f s of processor time: about %.0f s (%.1f min) on %g processors, %d at once"
          % (len(queue) + len(serial), cpu_sum, wall, wall / 60, args.p, args.j))


if __name__ == "__main__":
    main()
