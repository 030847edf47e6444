#!/usr/bin/env python3
"""Processor time of each CTest entry of a build tree (user + system of the entry and everything
it starts and waits for), where ctest itself reports wall time only, which a loaded machine makes
say little.

Usage: tools/ci/test_cpu.py BUILD_DIR [-j N] [-R REGEX] [-L LABEL] [--out FILE]

Runs the entries ctest would run (its own listing, `--show-only=json-v1`, with their environment,
folder, time limit and pass or fail expressions), N at once (default 4) in CTest's order (COST),
entries marked RUN_SERIAL alone at the end. Prints
one line per entry, `<cpu s> <wall s> <status> <name>`, slowest first, then the sum; --out writes
the same lines to FILE.
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time


def entries(build, regex, label):
    cmd = ["ctest", "--show-only=json-v1"]
    if regex:
        cmd += ["-R", regex]
    if label:
        cmd += ["-L", label]
    listing = json.loads(subprocess.run(cmd, cwd=build, check=True, capture_output=True, text=True).stdout)
    for test in listing["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED"):
            continue
        env = dict(os.environ)
        for item in props.get("ENVIRONMENT", []):
            key, _, value = item.partition("=")
            env[key] = value
        yield {"name": test["name"], "command": test["command"], "env": env,
               "cwd": props.get("WORKING_DIRECTORY", build), "timeout": float(props.get("TIMEOUT", 1500)),
               "serial": bool(props.get("RUN_SERIAL")), "will_fail": bool(props.get("WILL_FAIL")),
               "cost": float(props.get("COST", 0)), "pass_re": props.get("PASS_REGULAR_EXPRESSION", []), "fail_re": props.get("FAIL_REGULAR_EXPRESSION", [])}


def run(test):
    # wait4 gives the processor time of this child and of every descendant it waited for.
    start = time.monotonic()
    with tempfile.TemporaryFile() as output:
        proc = subprocess.Popen(test["command"], cwd=test["cwd"], env=test["env"], stdout=output,
                                stderr=subprocess.STDOUT, start_new_session=True)
        deadline = start + test["timeout"]
        status = None
        while status is None:
            pid, code, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                status = "passed" if (code == 0) != test["will_fail"] else "failed"
                break
            if time.monotonic() > deadline:
                os.killpg(proc.pid, 9)
                pid, code, usage = os.wait4(proc.pid, 0)
                status = "timeout"
                break
            time.sleep(0.05)
        proc.returncode = 0  # reaped above
        output.seek(0)
        text = output.read().decode(errors="replace")
    # As CTest decides: a pass expression replaces the exit code, a fail expression overrides both.
    if status != "timeout":
        if test["pass_re"]:
            status = "passed" if any(re.search(r, text) for r in test["pass_re"]) else "failed"
        if any(re.search(r, text) for r in test["fail_re"]):
            status = "failed"
    return usage.ru_utime + usage.ru_stime, time.monotonic() - start, status, test["name"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("-j", type=int, default=4)
    parser.add_argument("-R")
    parser.add_argument("-L")
    parser.add_argument("--out")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tests = list(entries(build, args.R, args.L))
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        # In CTest's order: higher COST first, then as listed.
        results += pool.map(run, sorted((t for t in tests if not t["serial"]), key=lambda t: -t["cost"]))
    results += [run(t) for t in sorted((t for t in tests if t["serial"]), key=lambda t: -t["cost"])]
    results.sort(reverse=True)
    lines = ["%8.1f %8.1f %-7s %s" % r for r in results]
    lines.append("%8.1f %8.1f sum of %d entries, %d not passed" % (
        sum(r[0] for r in results), sum(r[1] for r in results), len(results),
        sum(r[2] != "passed" for r in results)))
    print("\n".join(lines))
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(lines) + "\n")
    return 0 if all(r[2] == "passed" for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
