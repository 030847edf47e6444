#!/usr/bin/env python3
"""Lists what every CTest entry of a build tree runs: its settings and its GoogleTest cases.

Usage: tools/list_test_cases.py BUILD_DIR > cases.txt

Each entry prints its name, labels, timeout, working directory, environment and command (program
paths shown by file name only, KVR_TEST_SOURCES left out: it only says which cases a merged program
keeps), then the cases that `--gtest_list_tests` gives under the entry's own environment and
arguments. Two trees whose outputs are the same run the same cases the same way, which is how a
change to how test programs are built (KVR_UNITY's merged programs) is checked.
"""
import json
import os
import subprocess
import sys


def gtest_cases(command, env, cwd):
    """The cases the entry's program lists, sorted, or a line saying why there are none."""
    # The X server wrapper is not needed for a listing: start at the shuffling wrapper.
    for i, word in enumerate(command):
        if word.endswith("kvr_gtest_shuffled.sh"):
            command = command[i - 1:]
            break
    else:
        return ["(not a GoogleTest program)"]
    run_env = dict(os.environ)
    run_env.update(env)
    try:
        out = subprocess.run(command + ["--gtest_list_tests"], env=run_env, cwd=cwd or None,
                             capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return ["(listing timed out)"]
    if out.returncode != 0:
        return ["(listing failed with exit code %d)" % out.returncode]
    cases = []
    suite = None
    for line in out.stdout.splitlines():
        if not line.strip() or line.startswith("Note:") or line.startswith("Randomizing"):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            cases.append(suite + line.split("#")[0].strip())
    return sorted(cases)


def main():
    build = os.path.abspath(sys.argv[1])
    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True,
                           text=True, check=True)
    for test in sorted(json.loads(shown.stdout)["tests"], key=lambda t: t["name"]):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(e.split("=", 1) for e in props.get("ENVIRONMENT", []))
        command = test.get("command", [])
        print("== %s" % test["name"])
        print("labels: %s" % " ".join(props.get("LABELS", [])))
        print("timeout: %s" % props.get("TIMEOUT"))
        print("workdir: %s" % props.get("WORKING_DIRECTORY"))
        print("env: %s" % " ".join("%s=%s" % kv for kv in sorted(env.items())
                                   if kv[0] != "KVR_TEST_SOURCES"))
        # Which program holds the cases is what may change: the cases listed below say what runs.
        shown_command = ["<program>" if i > 0 and command[i - 1].endswith("kvr_gtest_shuffled.sh")
                         else w for i, w in enumerate(command)]
        print("command: %s" % " ".join(shown_command))
        cases = gtest_cases(command, env, props.get("WORKING_DIRECTORY"))
        print("cases: %d" % len(cases))
        for case in cases:
            print("  " + case)


if __name__ == "__main__":
    main()
